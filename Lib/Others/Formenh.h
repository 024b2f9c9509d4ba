#pragma once
// TFormEnhance: watches its owner window to remember the window's placement
// in the settings store, to take files dropped from the file manager and hand
// them to an event, and to hold the window between a minimum and a maximum
// size.
//
// The placement lives under the current-user key SaveName + "\" + SaveKey,
// written through the all-strings view of the store: "Left", "Top", "Right",
// "Bottom" (the last two only with SaveSize) of the window's normal
// (restored) rectangle, and "Maximized" as "1" or "0". It is loaded by
// Loaded() and saved when the component goes with its window (and by
// DoSavePlacement() whenever the caller likes). A loaded rectangle is moved,
// and shrunk where it is larger, so that it lies on a screen's visible area.
#include <QObject>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <stdexcept>

class EFormEnhanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFormEnhance : public QObject {
    Q_OBJECT
public:
    // `owner` must be a window ("Control parent must be a form!") without a
    // form enhancer yet ("The form already contains a TFormEnhance component!").
    explicit TFormEnhance(QObject* owner);
    ~TFormEnhance() override;

    QWidget* Form() const { return m_form; }

    // Published properties.
    bool AcceptFiles() const { return m_acceptFiles; }
    void SetAcceptFiles(bool accept);      // takes effect at once
    bool BringToFront = false;             // a drop brings the window to the front
    bool SavePlacement = true;             // load in Loaded(), save when going
    bool SaveSize = false;                 // also "Right" and "Bottom"
    QString SaveName = QStringLiteral("\\Software\\Company\\Application");
    QString SaveKey;                       // default: the owner's object name + " Placement"
    // Each non-zero width or height limits the window; zero leaves the
    // window's own limit.
    QSize MaxSize() const { return m_maxSize; }
    void SetMaxSize(const QSize& size);
    QSize MinSize() const { return m_minSize; }
    void SetMinSize(const QSize& size);

    // Files dropped on the window, in the order the drop lists them, and the
    // drop point in the window's coordinates; called with at least one name.
    std::function<void(TFormEnhance* sender, const QStringList& files, const QPoint& pos)> OnDropFiles;

    // Once the owner is set up: applies AcceptFiles and, with SavePlacement,
    // loads the placement.
    void Loaded();
    // Restores the saved placement (nothing when SaveName or SaveKey is
    // empty or nothing was saved); missing values keep the current ones.
    void LoadPlacement();
    // Saves the window's placement now. Throws reg::RegistryError when the
    // store cannot be written.
    void DoSavePlacement();

    // `rect` moved (and where larger, shrunk) to lie within `area`; `frame`
    // is the window frame around the rectangle, kept inside as well.
    static QRect FitIntoArea(const QRect& rect, const QRect& area, const QMargins& frame = QMargins());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySizeLimits();
    void capturePlacement();
    void writePlacement();

    QPointer<QWidget> m_form;
    bool m_acceptFiles = false;
    QSize m_maxSize{0, 0};
    QSize m_minSize{0, 0};
    QSize m_formMin;
    QSize m_formMax;
    // The placement last seen, so it can be saved when the window goes.
    bool m_havePlacement = false;
    QRect m_normal;
    bool m_maximized = false;
};
