#pragma once
// Helpers for tests that scan with SANE's test backend.
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QWidget;

namespace sanetest {

// A SANE configuration that enables only the test backend (never a network
// scanner), made the process's configuration while it lives. All of them
// share one folder, as SANE keeps the folder it first read: a test that
// pointed SANE at a folder of its own would leave every later scan in the
// process looking into a folder that is gone.
class SaneConfig {
public:
    SaneConfig();
    ~SaneConfig();
    bool isValid() const { return folder().isValid(); }
    // Writes the test backend's configuration: two devices, 25 dpi, the
    // colour pattern, then the extra lines.
    void write(const QStringList& extra);
    // Writes the test backend's configuration exactly as given.
    void writeExactly(const QStringList& lines);
    // The backends SANE loads, one a line; none: no scanner at all.
    void setBackends(const QStringList& backends);
    // What scanimage delivers from test:0 with these options, 8 bits a sample.
    QImage reference(const QStringList& options) const;

private:
    static QTemporaryDir& folder();
    QByteArray m_previous;
};

// Decodes a PBM, PGM or PPM image (16-bit samples keep their high byte).
QImage readPnm(const QByteArray& bytes);
void expectSamePixels(const QImage& actual, const QImage& expected);

// Runs `act` once a visible top-level window with this object name appears
// (checked from the event loop the code under test runs).
void whenVisible(const char* objectName, std::function<void(QWidget*)> act);
QWidget* visibleWindow(const char* objectName);

} // namespace sanetest
