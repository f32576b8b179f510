/*
 * Builds the modal settings dialog with three tabs: the startup connection file and schedule,
 * sample retention, and the history store. It moves values between the fields and their stores.
 * Each showEvent reloads every field: the connection file and times come from the connection ini,
 * and retention days and the history server come from members. saveAndClose writes the first group
 * to the ini, stores the others in those members and announces them by signals, so the next show
 * displays what was saved. Unsaved edits are overwritten by the next reload.
 */
#include "app/settingsdialog.h"

#include "settings/datafolder.h"
#include "settings/programsettings.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("Setting"));
    setFixedSize(547, 232);
    setModal(true);

    auto* tabs = new QTabWidget(this);
    // Created without a parent; addTab reparents it to the tab widget.
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Connection"));

    auto* intro = new QLabel(
        QStringLiteral(
            "Select a saved connection file to connect a database server when the application starts. "
            "This is a good option if a windows schedule task is used to restart the application. Upon "
            "restart the application, it will connect the desired database server automatically."),
        page);
    intro->setWordWrap(true);
    intro->setFixedWidth(472);

    m_connectionFileEdit = new QLineEdit(page);
    m_connectionFileEdit->setObjectName(QStringLiteral("ConnectionFile"));
    m_browseButton = new QToolButton(page);
    m_browseButton->setObjectName(QStringLiteral("btnBrowse"));
    m_browseButton->setText(QStringLiteral("..."));
    m_browseButton->setToolTip(QStringLiteral("Browse for a connection file"));
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(m_connectionFileEdit, 1);
    fileRow->addWidget(m_browseButton);

    // The example format appears only in the label. The times are saved as typed, and nothing here
    // checks them.
    auto* schedule = new QLabel(
        QStringLiteral("Monitoring Schedule (format: 07:00 AM - 10:00 AM or 8:30: AM - 11:25 PM)"), page);
    m_startTimeEdit = new QLineEdit(page);
    m_startTimeEdit->setObjectName(QStringLiteral("tStartTime"));
    m_startTimeEdit->setFixedWidth(85);
    m_endTimeEdit = new QLineEdit(page);
    m_endTimeEdit->setObjectName(QStringLiteral("tEndTime"));
    m_endTimeEdit->setFixedWidth(85);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("Start at"), page));
    timeRow->addWidget(m_startTimeEdit);
    timeRow->addSpacing(16);
    timeRow->addWidget(new QLabel(QStringLiteral("Stop at"), page));
    timeRow->addWidget(m_endTimeEdit);
    timeRow->addStretch(1);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(intro);
    pageLayout->addLayout(fileRow);
    pageLayout->addWidget(schedule);
    pageLayout->addLayout(timeRow);
    pageLayout->addStretch(1);
    tabs->addTab(buildHistoryPage(), QStringLiteral("History"));
    tabs->addTab(buildHistoryServerPage(), QStringLiteral("History store"));

    m_saveButton = new QPushButton(QStringLiteral("&Save setting"), this);
    m_saveButton->setObjectName(QStringLiteral("btnSave"));
    m_closeButton = new QPushButton(QStringLiteral("&Close window"), this);
    m_closeButton->setObjectName(QStringLiteral("btnClose"));
    // With autoDefault off on both buttons there is no default button, so Enter in a line edit
    // neither saves nor closes.
    m_saveButton->setAutoDefault(false);
    m_closeButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);

    connect(m_saveButton, &QPushButton::clicked, this, &SettingsDialog::saveAndClose);
    // Closes without saving.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_browseButton, &QToolButton::clicked, this, &SettingsDialog::browse);
    setTabOrder(m_connectionFileEdit, m_browseButton);
}

QWidget* SettingsDialog::buildHistoryPage()
{
    auto* page = new QWidget;
    auto* intro = new QLabel(
        QStringLiteral("Every sample is kept in Tolvane.db. Per-minute and per-hour summaries of the samples "
                       "are kept for ever; the samples themselves may be removed after a number of days, a "
                       "little at a time while the program runs."),
        page);
    intro->setWordWrap(true);
    intro->setFixedWidth(472);
    m_keepDaysBox = new QSpinBox(page);
    m_keepDaysBox->setObjectName(QStringLiteral("nKeepRawDays"));
    // 0 is the minimum, which QSpinBox shows as the special text "Keep all".
    m_keepDaysBox->setRange(0, Settings::HistoryKeepDaysMax);
    m_keepDaysBox->setSpecialValueText(QStringLiteral("Keep all"));
    m_keepDaysBox->setSuffix(QStringLiteral(" days"));
    m_keepDaysBox->setFixedWidth(110);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(new QLabel(QStringLiteral("Keep samples for"), page));
    keepRow->addWidget(m_keepDaysBox);
    keepRow->addStretch(1);
    m_compactButton = new QPushButton(QStringLiteral("Compact history\u2026"), page);
    m_compactButton->setObjectName(QStringLiteral("btnCompactHistory"));
    m_compactButton->setAutoDefault(false);
    m_compactButton->setToolTip(QStringLiteral(
        "Gives the room of removed samples back to the disk; the file is never compacted by itself"));
    auto* compactRow = new QHBoxLayout;
    compactRow->addWidget(m_compactButton);
    compactRow->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(intro);
    layout->addLayout(keepRow);
    layout->addLayout(compactRow);
    layout->addStretch(1);
    // Only emits a signal; the dialog does no compaction itself.
    connect(m_compactButton, &QPushButton::clicked, this, &SettingsDialog::compactHistoryRequested);
    return page;
}

QWidget* SettingsDialog::buildHistoryServerPage()
{
    auto* page = new QWidget;
    m_historyBackendBox = new QComboBox(page);
    m_historyBackendBox->setObjectName(QStringLiteral("Backend"));
    // Index 0 is the local file and index 1 the server. enableServer, showHistoryServer and
    // editedHistoryServer all rely on index 1 meaning the server.
    m_historyBackendBox->addItem(QStringLiteral("Tolvane.db on this computer (SQLite)"));
    m_historyBackendBox->addItem(QStringLiteral("Shared PostgreSQL server"));
    m_historyHostEdit = new QLineEdit(page);
    m_historyHostEdit->setObjectName(QStringLiteral("Host"));
    m_historyHostEdit->setPlaceholderText(QStringLiteral("host name, address or socket folder"));
    m_historyPortBox = new QSpinBox(page);
    m_historyPortBox->setObjectName(QStringLiteral("Port"));
    m_historyPortBox->setRange(1, 65535);
    m_historyPortBox->setFixedWidth(80);
    m_historyDatabaseEdit = new QLineEdit(page);
    m_historyDatabaseEdit->setObjectName(QStringLiteral("Database"));
    m_historyUserEdit = new QLineEdit(page);
    m_historyUserEdit->setObjectName(QStringLiteral("User"));
    m_historyUserEdit->setToolTip(QStringLiteral("The password is read from ~/.pgpass"));
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(m_historyHostEdit, 1);
    hostRow->addWidget(new QLabel(QStringLiteral("Port"), page));
    hostRow->addWidget(m_historyPortBox);
    auto* loginRow = new QHBoxLayout;
    loginRow->addWidget(m_historyDatabaseEdit, 1);
    loginRow->addWidget(new QLabel(QStringLiteral("User"), page));
    loginRow->addWidget(m_historyUserEdit, 1);
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("History"), m_historyBackendBox);
    form->addRow(QStringLiteral("Host"), hostRow);
    form->addRow(QStringLiteral("Database"), loginRow);
    form->addRow(
        new QLabel(QStringLiteral("The password is read from ~/.pgpass; it is never stored here."), page));
    // The four server fields are usable only while index 1 is chosen.
    const auto enableServer = [this](int index) {
        for (QWidget* w :
             {static_cast<QWidget*>(m_historyHostEdit), static_cast<QWidget*>(m_historyPortBox),
              static_cast<QWidget*>(m_historyDatabaseEdit), static_cast<QWidget*>(m_historyUserEdit)})
            w->setEnabled(index == 1);
    };
    connect(m_historyBackendBox, &QComboBox::currentIndexChanged, this, enableServer);
    // The combo already sits at index 0 before the connect, so no signal would disable the fields.
    // This call starts them disabled.
    enableServer(0);
    return page;
}

void SettingsDialog::showHistoryServer()
{
    // The fields are filled even when no server is set, so switching to index 1 shows the stored
    // values.
    m_historyBackendBox->setCurrentIndex(m_historyServer.isSet() ? 1 : 0);
    m_historyHostEdit->setText(m_historyServer.host);
    m_historyPortBox->setValue(m_historyServer.port);
    m_historyDatabaseEdit->setText(m_historyServer.database);
    m_historyUserEdit->setText(m_historyServer.user);
}

HistoryServer SettingsDialog::editedHistoryServer() const
{
    // Choosing the server with a blank host, such as "  ", saves an empty HistoryServer, the same
    // as choosing the local file.
    if (m_historyBackendBox->currentIndex() != 1 || m_historyHostEdit->text().trimmed().isEmpty())
        return {};
    return HistoryServer{m_historyHostEdit->text().trimmed(), m_historyPortBox->value(),
                         m_historyDatabaseEdit->text().trimmed(), m_historyUserEdit->text().trimmed()};
}

void SettingsDialog::pointAtConnectionIni()
{
    // The path is resolved from DataFolder each time, before both reading and writing.
    m_ini.setFileName(DataFolder::file(SettingKeys::ConnectionIni));
}

void SettingsDialog::loadFields()
{
    pointAtConnectionIni();
    ConnectionSetting s = ConnectionSetting::read(m_ini);
    // Defaults fill gaps for display only. saveAndClose writes what the fields hold.
    s.applyDefaults();
    m_connectionFileEdit->setText(s.connectionFile);
    m_startTimeEdit->setText(s.startTime);
    m_endTimeEdit->setText(s.endTime);
    // Retention comes from the member last saved, not from the ini.
    m_keepDaysBox->setValue(m_historyKeepDays);
    showHistoryServer();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so stale edits from an earlier opening are replaced.
    loadFields();
    m_connectionFileEdit->setFocus();
}

void SettingsDialog::saveAndClose()
{
    pointAtConnectionIni();
    // A fresh ConnectionSetting carries only the three fields set here into write.
    ConnectionSetting s;
    s.connectionFile = m_connectionFileEdit->text();
    s.startTime = m_startTimeEdit->text();
    s.endTime = m_endTimeEdit->text();
    s.write(m_ini);
    // The ini is written first, then retention and the history server are stored and signalled,
    // and saved comes last.
    m_historyKeepDays = m_keepDaysBox->value();
    Q_EMIT historyRetentionSaved(m_historyKeepDays);
    m_historyServer = editedHistoryServer();
    Q_EMIT historyServerSaved(m_historyServer);
    Q_EMIT saved();
}

void SettingsDialog::browse()
{
    // Starts in the data folder and shows only *.txt files. ExistingFile accepts only a file that
    // already exists.
    QFileDialog dialog(this, QStringLiteral("Connection file"), DataFolder::path(), QStringLiteral("*.txt"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling leaves the current text unchanged.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_connectionFileEdit->setText(dialog.selectedFiles().constFirst());
}
