#include "ExRichEd.h"

#include "Rtf.h"

#include <QFile>
#include <QMouseEvent>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <memory>

namespace exrichedit {

namespace {
int g_version = 0;
QStringList g_formats;
} // namespace

void Startup()
{
    // No library is loaded and no platform version is checked: Qt's own text
    // document stands in for the richer of the two editors.
    g_version = 2;
    g_formats = {QStringLiteral("Embedded Object"), QStringLiteral("Link Source"),
                 QStringLiteral("Rich Text Format"), QStringLiteral("Rich Text Format Without Objects")};
}

void Shutdown()
{
    g_formats.clear();
    g_version = 0;
}

int RichEditVersion()
{
    return g_version;
}

QStringList ClipboardFormats()
{
    return g_formats;
}

} // namespace exrichedit

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
    resize(185, 89);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    document()->setMaximumBlockCount(0);
}

bool TExRichEdit::LoadFromFile(const QString& path, QString* error)
{
    if (StreamFormat != sfPlainText) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            clear();
            if (error)
                *error = f.errorString();
            return false;
        }
        const QByteArray head = f.peek(16).trimmed();
        f.close();
        if (StreamFormat == sfRichText || head.startsWith("{\\rtf")) {
            const bool ok = rtf::ReadFile(path, document(), error);
            document()->setModified(false);
            moveCursor(QTextCursor::Start);
            return ok;
        }
    }
    QFile f(path);
    const rtf::Limits limits;
    if (!f.open(QIODevice::ReadOnly) || f.size() > limits.maxBytes) {
        clear();
        if (error)
            *error = f.isOpen() ? QStringLiteral("The file is too large.") : f.errorString();
        return false;
    }
    setPlainText(QString::fromLocal8Bit(f.readAll()));
    document()->setModified(false);
    moveCursor(QTextCursor::Start);
    return true;
}

bool TExRichEdit::SaveToFile(const QString& path, QString* error)
{
    QSaveFile f(path);
    const QByteArray bytes =
        StreamFormat == sfPlainText ? toPlainText().toLocal8Bit() : rtf::Write(*document());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    document()->setModified(false);
    return true;
}

void TExRichEdit::Print(QPrinter* printer)
{
    printer->setDocName(Title);
    // A copy laid out on the printer's page, so the pages carry the text
    // alone (no page numbers) within the printer's margins.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->documentLayout()->setPaintDevice(printer);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    copy->setPageSize(page.size());
    copy->setDocumentMargin(0);
    copy->print(printer);
}

void TExRichEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !OnURLClick)
        return;
    const QString href = anchorAt(e->position().toPoint());
    if (!href.isEmpty())
        OnURLClick(this, href);
}
