#pragma once
// The source manager's own windows, standing in for the user interfaces that
// scanning sources have: choosing the scanner, and the scan settings with
// Scan and Cancel.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace sanedsm {

class Device;

struct DeviceEntry {
    QString name;   // SANE device name
    QString label;  // what the user sees
};

// Lists the scanners found; the current choice is preselected. A problem
// met while looking for them is shown in place of the list's caption.
class SourceDialog : public QDialog {
    Q_OBJECT
public:
    SourceDialog(const QList<DeviceEntry>& devices, const QString& current, QWidget* parent = nullptr,
                 const QString& problem = QString());
    QString selectedName() const;

private:
    QList<DeviceEntry> m_devices;
    QListWidget* m_list;
};

// The scan settings of the open device: mode, resolution and area, with Scan
// and Cancel. Scan emits scanRequested; Cancel (or closing the window) emits
// cancelRequested, or stops a scan in progress. A window closed during a scan
// stays closed: closed() tells the scan to end the whole acquisition.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    // allowedTypes limits the modes offered (bit n for pixel type n).
    ScanDialog(Device& device, unsigned allowedTypes, QWidget* parent = nullptr);

    // Writes the settings shown into the device.
    void applySettings();
    // While a scan runs: Scan is disabled, Cancel stops the scan.
    void setScanning(bool scanning);
    bool stopRequested() const { return m_stop; }
    // Whether the user closed the window.
    bool closed() const { return m_closed; }
    void setStatus(const QString& text);

signals:
    void scanRequested();
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cancelClicked();

    Device& m_device;
    QComboBox* m_mode;
    QList<int> m_modeTypes;
    QStringList m_modeNames;
    QSpinBox* m_resolution;
    QDoubleSpinBox* m_area[4];
    QLabel* m_status;
    QPushButton* m_scan;
    QPushButton* m_cancel;
    bool m_scanning = false;
    bool m_stop = false;
    bool m_closed = false;
};

} // namespace sanedsm
