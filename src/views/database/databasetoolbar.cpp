/*
 * Builds the toolbar above the analysis pages and runs its busy state. The constructor fills a
 * QToolBar from PageToolbar with the save button, an editable database box, the execute button and
 * a hidden busy group. That group holds a spinner, an elapsed-time label and a Cancel button. The
 * three buttons only re-emit their clicks as this widget's signals. setBusy switches between idle
 * and running; while running, a one-second timer rewrites the label from an elapsed timer started
 * at that moment.
 */
#include "views/database/databasetoolbar.h"

#include "views/pagetoolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

DatabaseToolbar::DatabaseToolbar(QWidget* parent)
    : QWidget(parent)
    , m_bar(PageToolbar::create(this))
    , m_database(new QComboBox)
    , m_busyLabel(new QLabel)
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("DatabaseToolbar"));
    m_save = PageToolbar::addButton(m_bar, QStringLiteral("RzToolButton6"), QStringLiteral("Save grid view"),
                                    PageToolbar::saveGridIcon());
    m_save->setText(QStringLiteral("Save grid view"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_bar->addSeparator();

    auto* label = new QLabel(QStringLiteral("Select a database: "), m_bar);
    label->setContentsMargins(6, 0, 0, 0);
    m_bar->addWidget(label);
    m_database->setObjectName(QStringLiteral("dbComboBox"));
    // Editable with NoInsert: a typed name is read back by databaseName but never added to the
    // list.
    m_database->setEditable(true);
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->setMaxVisibleItems(16);
    m_database->setMinimumContentsLength(16);
    m_database->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Starts on tempdb; setDatabases sets it again after refilling the list.
    m_database->setEditText(QStringLiteral("tempdb"));
    m_bar->addWidget(m_database);

    m_execute = PageToolbar::addButton(m_bar, QStringLiteral("RzToolButton7"),
                                       QStringLiteral("Execute query"), PageToolbar::executeIcon());
    m_execute->setText(QStringLiteral("Execute Query"));
    m_execute->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_bar->addSeparator();
    auto* spinner = new QProgressBar(m_bar);
    spinner->setObjectName(QStringLiteral("AnalysisBusyBar"));
    // A 0 to 0 range makes QProgressBar show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(64, 12);
    // Widgets on a QToolBar are shown and hidden through the actions addWidget returns, so those
    // actions are kept.
    m_spinnerAction = m_bar->addWidget(spinner);
    m_busyLabel->setObjectName(QStringLiteral("AnalysisBusyLabel"));
    m_busyLabel->setContentsMargins(6, 0, 6, 0);
    m_busyAction = m_bar->addWidget(m_busyLabel);
    m_cancel = PageToolbar::addButton(m_bar, QStringLiteral("btnCancelAnalysis"),
                                      QStringLiteral("Cancel the running query on the server"),
                                      QApplication::style()->standardIcon(QStyle::SP_BrowserStop));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Taken as the bar's last action right after the Cancel button is added, so nothing may be
    // added between the two.
    m_cancelAction = m_bar->actions().last();
    // The busy group stays hidden until setBusy(true).
    m_spinnerAction->setVisible(false);
    m_busyAction->setVisible(false);
    m_cancelAction->setVisible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);

    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &DatabaseToolbar::showElapsed);
    connect(m_save, &QToolButton::clicked, this, &DatabaseToolbar::saveRequested);
    connect(m_execute, &QToolButton::clicked, this, &DatabaseToolbar::executeRequested);
    connect(m_cancel, &QToolButton::clicked, this, &DatabaseToolbar::cancelRequested);
}

QString DatabaseToolbar::databaseName() const
{
    return m_database->currentText();
}

void DatabaseToolbar::setDatabases(const QStringList& names)
{
    // After the list is replaced, the box shows tempdb again, whatever was typed or picked before.
    m_database->clear();
    m_database->addItems(names);
    m_database->setEditText(QStringLiteral("tempdb"));
}

void DatabaseToolbar::setBusy(bool busy)
{
    m_busy = busy;
    m_execute->setEnabled(!busy);
    m_spinnerAction->setVisible(busy);
    m_busyAction->setVisible(busy);
    m_cancelAction->setVisible(busy);
    m_cancel->setEnabled(busy);
    // Each setBusy(true) restarts the elapsed timer, so the count is for this run. showElapsed is
    // called at once so the label reads 0 s before the first tick.
    if (busy) {
        m_elapsed.start();
        m_tick->start();
        showElapsed();
    } else {
        // Idle: the tick stops and the label is emptied, so busyText returns empty text.
        m_tick->stop();
        m_busyLabel->clear();
    }
}

QString DatabaseToolbar::busyText() const
{
    return m_busyLabel->text();
}

void DatabaseToolbar::showElapsed()
{
    // Whole seconds, rounded down: 2,700 ms shows as 2 s. Before any run the timer is invalid and
    // 0 is shown.
    const qint64 seconds = m_elapsed.isValid() ? m_elapsed.elapsed() / 1000 : 0;
    m_busyLabel->setText(QStringLiteral("Running… %1 s").arg(seconds));
}
