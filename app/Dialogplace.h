#pragma once
// Where dialogs open: every dialog of the program is shown centred on the
// window that owns it (the screen's centre when it has none) and inside the
// available area of the screen, made smaller when it is larger than that
// area, so its buttons can always be reached. Each time a dialog is shown it
// is placed afresh.
#include <QObject>
#include <QRect>

class QWidget;

// The frame rectangle of a window of `frameSize` centred on `owner` and
// moved inside `available`, cut to it when larger.
QRect PlaceDialog(const QRect& owner, QSize frameSize, const QRect& available);

class TDialogPlacer : public QObject {
    Q_OBJECT
public:
    // Places the application's dialogs from now until it is destroyed.
    explicit TDialogPlacer(QObject* parent = nullptr);
    ~TDialogPlacer() override;

    // Places one dialog now, as when it is shown.
    static void Place(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
