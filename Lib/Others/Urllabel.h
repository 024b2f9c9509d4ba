#pragma once
// A label that opens its URL in the user's browser when it is clicked: blue
// and underlined, with a pointing-hand cursor; its colour follows the mouse
// (ColorMoveOver while the pointer is over it, ColorClick while it is
// pressed, ColorNormal otherwise). A press that ends outside the label opens
// nothing.
#include "Gdi.h"

#include <QLabel>
#include <QString>
#include <QUrl>

class TURLLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr gdi::COLORREF clBlue = 0xFF0000;
    static constexpr gdi::COLORREF clRed = 0x0000FF;

    explicit TURLLabel(QWidget* parent = nullptr);

    gdi::COLORREF ColorNormal = clBlue;
    gdi::COLORREF ColorMoveOver = clBlue;
    gdi::COLORREF ColorClick = clRed;
    QString URL;

    // The colour the label's text is drawn in now.
    gdi::COLORREF FontColor() const { return m_fontColor; }
    bool Pressed() const { return m_pressed; }

    // The address a URL opens: a web, FTP or mail address; a URL without a
    // scheme is taken as a web address ("www.example.com"). Empty for
    // anything else (local files, programs, other schemes), which is never
    // opened.
    static QUrl OpenableUrl(const QString& url);
    // Opens `url` in the user's browser or mail program when OpenableUrl
    // allows it; otherwise, or when it cannot be opened, tells the user
    // over `parent`.
    static void OpenAddress(QWidget* parent, const QString& url);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void setFontColor(gdi::COLORREF c);
    void openUrl();

    gdi::COLORREF m_fontColor = clBlue;
    bool m_pressed = false;
};
