#include "samplingcycle.h"

#include "collectionwindow.h"
#include "displayformat.h"
#include "firstfill.h"
#include "historystore.h"
#include "logerror.h"
#include "memtable.h"
#include "sampleschema.h"
#include "tdm.h"
#include "tfrmmain.h"
#include "tolvaneerror.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace {

// The single row of a data set that must return one.
const QVariantList& onlyRow(const ServerDataSet& set)
{
    const ResultTable& table = set.results().isEmpty() ? set.table() : set.results().last();
    if (table.rows.isEmpty())
        throw TolvaneError(QStringLiteral("%1 returned no row.").arg(set.name()));
    return table.rows.first();
}

class Flag final {
public:
    explicit Flag(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~Flag() { m_flag = false; }
    Q_DISABLE_COPY_MOVE(Flag)

private:
    bool& m_flag;
};

} // namespace

SamplingCycle::SamplingCycle(TfrmMain* main, TDM* dm, QObject* parent)
    : QObject(parent)
    , m_main(main)
    , m_dm(dm)
{
    connect(main, &TfrmMain::tick, this, &SamplingCycle::GlobalTimerTimer);
    connect(main->btnPause, &QToolButton::clicked, this, &SamplingCycle::btnPauseClick);
    connect(main->btnStart, &QToolButton::clicked, this, &SamplingCycle::btnStartClick);
    connect(main->btnClear, &QToolButton::clicked, this, &SamplingCycle::btnClearClick);
    connect(main->dxBarLargeButton2, &QToolButton::clicked, this, &SamplingCycle::dxBarLargeButton2Click);
    connect(main->dxBarButton4, &QToolButton::clicked, this, &SamplingCycle::dxBarButton4Click);
}

int SamplingCycle::duration() const
{
    return m_main->nDuration->value();
}
int SamplingCycle::interval() const
{
    return m_main->nRefreshInterval->value();
}

void SamplingCycle::letMessagesRun()
{
    QCoreApplication::processEvents();
}

void SamplingCycle::GlobalTimerTimer()
{
    // A tick that falls due while another is still running (it lets messages run) is
    // skipped: the next one comes a period later.
    if (m_inTick)
        return;
    Flag busy(m_inTick);
    try {
        if (CollectionWindow::check(m_main->tStartTime, m_main->tEndTime, QTime::currentTime()) !=
            CollectionWindow::Decision::Sample)
            return;
        MovePerfData();
        if (blockingStep)
            blockingStep();
        if (startChartRefresh)
            startChartRefresh();
    } catch (const TolvaneError& e) {
        LogError(e.message());
    } catch (const std::exception& e) {
        LogError(QString::fromLocal8Bit(e.what()));
    }
}

void SamplingCycle::MovePerfData()
{
    if (m_dm->MSConnection1.isOpen()) {
        const QVariantList row = m_dm->runSnapshotBatch();

        if (m_dm->GraphMemTbl->isOpen()) {
            m_dm->GraphMemTbl->trimAndAppend(row, duration(), interval());
            if (m_main->DisplayWaitypeChart->text() == QLatin1String("Yes")) {
                m_dm->AvgWaitingTaskProc.close();
                m_dm->AvgWaitingTaskProc.open();
                m_dm->WaitsTbl->trimAndAppend(onlyRow(m_dm->AvgWaitingTaskProc), duration(), interval());
            }
        }
        m_dm->SQLLiteConnection1->writeSample(row);

        MemTable* t = m_dm->GraphMemTbl;
        if (t->rowCount() > 0) {
            const int last = t->rowCount() - 1;
            const QString instance = t->value(last, SampleSchema::SQLInstance).toString();
            m_main->setPanelText(0, instance);
            m_main->setPanelText(2, DisplayFormat::format(t->value(last, SampleSchema::CollectionTime),
                                                          QStringLiteral("dd mmmmm yyyy  hh:nn:ss AM/PM")));
            m_main->setWindowTitle(instance);
        }
        letMessagesRun();
        if (showRowCount)
            showRowCount(m_dm->GraphMemTbl->rowCount());
        if (waitDetailStep)
            waitDetailStep();
        letMessagesRun();
    }
    if (!m_dm->MSConnection1.isOpen())
        m_main->setPanelText(0, QStringLiteral("Not Connected"));
}

void SamplingCycle::PopulateMemTbl()
{
    if (!m_dm->MSConnection1.isOpen())
        return;
    m_main->GlobalTimer->stop();
    m_dm->ServerDateQry.close();
    m_dm->ServerDateQry.open();
    const QDateTime serverClock = m_dm->ServerDateQry.fieldValue(QStringLiteral("ServerDate")).toDateTime();
    const QString instance = m_dm->ServerDateQry.fieldValue(QStringLiteral("SQLInstance")).toString();
    m_dm->ServerDateQry.close();
    m_dm->SQLLiteConnection1->registerInstance(instance);

    FirstFill::begin(*m_dm->GraphMemTbl, *m_dm->WaitsTbl);
    if (refreshChartsNow)
        refreshChartsNow();
    const bool withWaits = m_main->DisplayWaitypeChart->text() == QLatin1String("Yes");
    for (int k = 0; k < FirstFill::PlaceholderRows; ++k) {
        FirstFill::appendPlaceholder(*m_dm->GraphMemTbl, *m_dm->WaitsTbl, withWaits, instance, serverClock,
                                     k);
        letMessagesRun();
    }
    FirstFill::finish(*m_dm->GraphMemTbl);
    m_main->GlobalTimer->start();
}

void SamplingCycle::enablePause()
{
    m_main->btnPause->setEnabled(true);
    m_main->btnStart->setEnabled(false);
}

void SamplingCycle::btnPauseClick()
{
    m_main->GlobalTimer->stop();
    m_main->btnPause->setEnabled(false);
    m_main->btnStart->setEnabled(true);
}

void SamplingCycle::btnStartClick()
{
    m_main->GlobalTimer->start();
    enablePause();
}

void SamplingCycle::btnClearClick()
{
    const QString text = QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? ");
    if (m_main->confirm(QStringLiteral("Tolvane"), text, QMessageBox::Warning) != QMessageBox::Yes)
        return;
    m_dm->GraphMemTbl->clear();
    m_dm->WaitsTbl->clear();
    if (m_dm->MSConnection1.isOpen())
        m_dm->installSessionObjects();
}

void SamplingCycle::dxBarLargeButton2Click()
{
    if (!m_dm->MSConnection1.isOpen())
        return;
    MovePerfData();
    if (updateMainWindow)
        updateMainWindow();
    m_dm->GraphMemTbl->refresh();
    if (refreshChartsNow)
        refreshChartsNow();
}

void SamplingCycle::dxBarButton4Click()
{
    m_dm->WaitsTbl->clear();
}
