// The source manager's windows: choosing the scanner and the scan settings.
#include "Scandialog.h"

#include "Sanedevice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace sanedsm {

// m_devices is kept so that a list row indexes the same entry, since items are added in the same
// order. The caption shows the problem if one is given, else the no-scanner text, else "Sources:".
SourceDialog::SourceDialog(const QList<DeviceEntry>& devices, const QString& current, QWidget* parent,
                           const QString& problem)
    : QDialog(parent), m_devices(devices)
{
    setObjectName(QStringLiteral("selectSourceDialog"));
    setWindowTitle(QStringLiteral("Select Source"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(!problem.isEmpty()    ? problem
                               : devices.isEmpty() ? QStringLiteral("No scanner was found.")
                                                   : QStringLiteral("Sources:"),
                               this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sources"));
    for (const DeviceEntry& d : devices)
        m_list->addItem(d.label);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Select"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // If several devices share the current name, the last one wins; if none matches, row 0 is
    // preselected. With no devices nothing is selected and Select stays disabled.
    int row = 0;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name == current)
            row = i;
    if (!devices.isEmpty())
        m_list->setCurrentRow(row);
    ok->setEnabled(!devices.isEmpty());
}

// Gives an empty name when no row is current.
QString SourceDialog::selectedName() const
{
    int row = m_list->currentRow();
    return row >= 0 && row < m_devices.size() ? m_devices[row].name : QString();
}

ScanDialog::ScanDialog(Device& device, unsigned allowedTypes, QWidget* parent)
    : QDialog(parent), m_device(device)
{
    setObjectName(QStringLiteral("scanDialog"));
    setWindowTitle(QStringLiteral("Scan"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // Modes: the device's own, limited to the pixel types allowed; line art
    // as 1-bit grey where the device has no line-art mode of its own.
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("mode"));
    // Bit t stands for pixel type t. For example, allowed 0b110 with device 0b011 leaves 0b010,
    // only Grey. If there is no overlap at all, every device type is offered rather than an empty
    // list.
    unsigned types = device.pixelTypes() & allowedTypes;
    if (types == 0)
        types = device.pixelTypes();
    // Indexed by the pixel type values TWPT_BW through TWPT_RGB.
    static const char* const names[] = {"Black and white", "Grey", "Colour"};
    for (int t = TWPT_BW; t <= TWPT_RGB; ++t) {
        if (types & (1u << t)) {
            m_mode->addItem(QString::fromLatin1(names[t]));
            m_modeTypes.append(t);
        }
    }
    // m_modeTypes runs parallel to the combo's entries; a device type not offered shows the first
    // entry.
    int current = m_modeTypes.indexOf(device.pixelType());
    m_mode->setCurrentIndex(current >= 0 ? current : 0);
    form->addRow(QStringLiteral("&Mode:"), m_mode);

    m_resolution = new QSpinBox(this);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    m_resolution->setSuffix(QStringLiteral(" dpi"));
    NumberChoices res = device.numberChoices(SANE_NAME_SCAN_RESOLUTION);
    // The minimum is rounded up and the maximum truncated, so both stay whole dpi inside the
    // device's range: 74.5 to 1200.7 becomes 75 to 1200. Without valid choices the range is 1 to
    // 9600.
    m_resolution->setRange(res.valid ? int(std::ceil(res.min)) : 1, res.valid ? int(res.max) : 9600);
    m_resolution->setValue(int(std::lround(device.resolution())));
    // applySettings skips a disabled control, so a device without this option is never sent a
    // resolution.
    m_resolution->setEnabled(device.hasOption(SANE_NAME_SCAN_RESOLUTION));
    form->addRow(QStringLiteral("&Resolution:"), m_resolution);

    static const char* const areaOptions[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                               SANE_NAME_SCAN_BR_Y};
    static const char* const areaLabels[4] = {"&Left:", "&Top:", "R&ight:", "&Bottom:"};
    static const char* const areaNames[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(areaNames[i]));
        NumberChoices c = device.numberChoices(areaOptions[i]);
        box->setDecimals(1);
        // Without valid choices the range is 0 to 0. The range is set before the value, so
        // setValue clamps into it.
        box->setRange(c.valid ? c.min : 0, c.valid ? c.max : 0);
        QString unit = device.unitSuffix(areaOptions[i]);
        if (!unit.isEmpty())
            box->setSuffix(QLatin1Char(' ') + unit);
        double v = 0;
        // When getNumber fails, v stays 0 and the box is disabled, so applySettings leaves that
        // edge alone.
        box->setEnabled(device.getNumber(areaOptions[i], &v));
        box->setValue(v);
        m_area[i] = box;
        form->addRow(QString::fromLatin1(areaLabels[i]), box);
    }

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* row = new QHBoxLayout;
    row->addStretch();
    m_scan = new QPushButton(QStringLiteral("&Scan"), this);
    m_scan->setObjectName(QStringLiteral("scan"));
    m_scan->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    row->addWidget(m_scan);
    row->addWidget(m_cancel);
    layout->addLayout(row);

    // A click during a scan is ignored, so a second scan cannot start over a running one.
    connect(m_scan, &QPushButton::clicked, this, [this] {
        if (!m_scanning)
            emit scanRequested();
    });
    connect(m_cancel, &QPushButton::clicked, this, &ScanDialog::cancelClicked);
}

// The mode index is mapped back through m_modeTypes to a pixel type; a missing index writes no
// mode.
void ScanDialog::applySettings()
{
    int i = m_mode->currentIndex();
    if (i >= 0 && i < m_modeTypes.size())
        m_device.setPixelType(m_modeTypes[i]);
    if (m_resolution->isEnabled())
        m_device.setResolution(m_resolution->value());
    static const char* const areaOptions[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                               SANE_NAME_SCAN_BR_Y};
    for (int k = 0; k < 4; ++k)
        if (m_area[k]->isEnabled())
            m_device.setNumber(areaOptions[k], m_area[k]->value());
}

// m_stop is cleared both when a scan starts and when it ends, so an old stop request cannot end
// the next scan. Only the mode is locked during a scan; resolution and area stay editable.
void ScanDialog::setScanning(bool scanning)
{
    m_scanning = scanning;
    m_stop = false;
    // A scanner that stopped answering scans no more in this window.
    m_scan->setEnabled(!scanning && m_device.available());
    m_mode->setEnabled(!scanning);
    if (scanning)
        setStatus(QStringLiteral("Scanning..."));
}

void ScanDialog::setStatus(const QString& text)
{
    m_status->setText(text);
}

// During a scan this only raises the flag that stopRequested reports, for the scan to notice; the
// dialog stays open.
void ScanDialog::cancelClicked()
{
    if (m_scanning)
        m_stop = true;
    else
        emit cancelRequested();
}

// QDialog::reject is not called, so Escape does not hide the window; it acts like the Cancel
// button instead.
void ScanDialog::reject()
{
    cancelClicked();
}

void ScanDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window is cancelling; the close itself goes ahead, so a
    // program that is ending is not held up by the scan dialog.
    event->accept();
    // Set whether or not a scan is running, so the caller can tell a closed window from a
    // cancelled one.
    m_closed = true;
    if (m_scanning)
        m_stop = true;
    else
        emit cancelRequested();
}

} // namespace sanedsm
