#include "app/settingsdialog.h"

#include "settings/datafolder.h"
#include "settings/programsettings.h"
#include "settings/settings.h"

#include <QFileDialog>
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

    ConnectionFile = new QLineEdit(page);
    ConnectionFile->setObjectName(QStringLiteral("ConnectionFile"));
    btnBrowse = new QToolButton(page);
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(QStringLiteral("Browse for a connection file"));
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(ConnectionFile, 1);
    fileRow->addWidget(btnBrowse);

    auto* schedule = new QLabel(
        QStringLiteral("Monitoring Schedule (format: 07:00 AM - 10:00 AM or 8:30: AM - 11:25 PM)"), page);
    tStartTime = new QLineEdit(page);
    tStartTime->setObjectName(QStringLiteral("tStartTime"));
    tStartTime->setFixedWidth(85);
    tEndTime = new QLineEdit(page);
    tEndTime->setObjectName(QStringLiteral("tEndTime"));
    tEndTime->setFixedWidth(85);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("Start at"), page));
    timeRow->addWidget(tStartTime);
    timeRow->addSpacing(16);
    timeRow->addWidget(new QLabel(QStringLiteral("Stop at"), page));
    timeRow->addWidget(tEndTime);
    timeRow->addStretch(1);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(intro);
    pageLayout->addLayout(fileRow);
    pageLayout->addWidget(schedule);
    pageLayout->addLayout(timeRow);
    pageLayout->addStretch(1);
    tabs->addTab(buildHistoryPage(), QStringLiteral("History"));

    btnSave = new QPushButton(QStringLiteral("&Save setting"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("&Close window"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &SettingsDialog::saveAndClose);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnBrowse, &QToolButton::clicked, this, &SettingsDialog::browse);
    setTabOrder(ConnectionFile, btnBrowse);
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
    nKeepRawDays = new QSpinBox(page);
    nKeepRawDays->setObjectName(QStringLiteral("nKeepRawDays"));
    nKeepRawDays->setRange(0, Settings::HistoryKeepDaysMax);
    nKeepRawDays->setSpecialValueText(QStringLiteral("Keep all"));
    nKeepRawDays->setSuffix(QStringLiteral(" days"));
    nKeepRawDays->setFixedWidth(110);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(new QLabel(QStringLiteral("Keep samples for"), page));
    keepRow->addWidget(nKeepRawDays);
    keepRow->addStretch(1);
    btnCompactHistory = new QPushButton(QStringLiteral("Compact history\u2026"), page);
    btnCompactHistory->setObjectName(QStringLiteral("btnCompactHistory"));
    btnCompactHistory->setAutoDefault(false);
    btnCompactHistory->setToolTip(QStringLiteral(
        "Gives the room of removed samples back to the disk; the file is never compacted by itself"));
    auto* compactRow = new QHBoxLayout;
    compactRow->addWidget(btnCompactHistory);
    compactRow->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(intro);
    layout->addLayout(keepRow);
    layout->addLayout(compactRow);
    layout->addStretch(1);
    connect(btnCompactHistory, &QPushButton::clicked, this, &SettingsDialog::compactHistoryRequested);
    return page;
}

void SettingsDialog::pointAtConnectionIni()
{
    m_ini.setFileName(DataFolder::file(SettingKeys::ConnectionIni));
}

void SettingsDialog::loadFields()
{
    pointAtConnectionIni();
    ConnectionSetting s = ConnectionSetting::read(m_ini);
    s.applyDefaults();
    ConnectionFile->setText(s.connectionFile);
    tStartTime->setText(s.startTime);
    tEndTime->setText(s.endTime);
    nKeepRawDays->setValue(m_historyKeepDays);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    loadFields();
    ConnectionFile->setFocus();
}

void SettingsDialog::saveAndClose()
{
    pointAtConnectionIni();
    ConnectionSetting s;
    s.connectionFile = ConnectionFile->text();
    s.startTime = tStartTime->text();
    s.endTime = tEndTime->text();
    s.write(m_ini);
    m_historyKeepDays = nKeepRawDays->value();
    Q_EMIT historyRetentionSaved(m_historyKeepDays);
    Q_EMIT saved();
}

void SettingsDialog::browse()
{
    QFileDialog dialog(this, QStringLiteral("Connection file"), DataFolder::path(), QStringLiteral("*.txt"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ConnectionFile->setText(dialog.selectedFiles().constFirst());
}
