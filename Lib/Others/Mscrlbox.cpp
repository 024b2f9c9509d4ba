#include "Mscrlbox.h"

#include <QScrollBar>

TNewScrlBox::TNewScrlBox(QWidget* parent) : QScrollArea(parent)
{
    // The scroll bars' value changes come after the area has moved its
    // contents (the area's own connection is made first).
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScrollHorz(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScrollVert(); });
}

void TNewScrlBox::ScrollHorz()
{
    if (OnScrollHorz)
        OnScrollHorz(this);
}

void TNewScrlBox::ScrollVert()
{
    if (OnScrollVert)
        OnScrollVert(this);
}
