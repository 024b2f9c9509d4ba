#pragma once
// TNewScrlBox: a scroll area that reports each horizontal and vertical scroll
// through OnScrollHorz and OnScrollVert, after it has scrolled.
#include <QScrollArea>
#include <functional>

class TNewScrlBox : public QScrollArea {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TNewScrlBox* sender)>;

    explicit TNewScrlBox(QWidget* parent = nullptr);

    TNotifyEvent OnScrollHorz;
    TNotifyEvent OnScrollVert;

    // Fire the events (when assigned) with the scroll box as sender.
    void ScrollHorz();
    void ScrollVert();
};
