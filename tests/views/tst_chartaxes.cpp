// The axes of the live and history charts: round ticks, as many as fit, labels never cut
// nor touching, and a marker where a point would otherwise be lost.
#include "views/niceaxis.h"
#include "views/timeserieschart.h"

#include <QChart>
#include <QDateTime>
#include <QTest>

#include <cmath>

namespace {

const QDateTime Start(QDate(2024, 5, 14), QTime(14, 0, 0));

// Two colours alike but for rounding.
bool close(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Six pixels a character: the tick choice without a font's whims.
int fixedWidth(const QString& text)
{
    return 6 * int(text.size());
}

qint64 at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

} // namespace

class TestChartAxes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Round steps of 1, 2 or 5 times a power of ten, as many as the axis' height holds
    // with labels 12 pixels high, and always at least the two ends.
    void valueTicks_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("short chart") << 0.0 << 52.0 << 70 << 50.0 << QStringList{"0", "50", "100"};
        QTest::newRow("tall chart") << 0.0 << 52.0 << 300 << 10.0
                                    << QStringList{"0", "10", "20", "30", "40", "50", "60"};
        QTest::newRow("hardly any room") << 0.0 << 52.0 << 20 << 100.0 << QStringList{"0", "100"};
        QTest::newRow("no values") << 0.0 << 0.0 << 30 << 1.0 << QStringList{"0", "1"};
        QTest::newRow("thousands") << 0.0 << 39000.0 << 100 << 20000.0
                                   << QStringList{"0", "20,000", "40,000"};
        QTest::newRow("fractions") << 0.0 << 0.37 << 200 << 0.1
                                   << QStringList{"0.0", "0.1", "0.2", "0.3", "0.4"};
        QTest::newRow("below zero") << -12.0 << 30.0 << 120 << 20.0 << QStringList{"-20", "0", "20", "40"};
    }
    void valueTicks()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, pixels);
        QFETCH(double, step);
        QFETCH(QStringList, labels);
        const NiceAxis axis = NiceAxis::fitHeight(low, high, pixels, 12);
        QCOMPARE(axis.step, step);
        QCOMPARE(axis.labels(QLocale(QLocale::English, QLocale::UnitedStates)), labels);
        QVERIFY(axis.min <= low && axis.max >= high);
        // Labels never crowd: a label and half a label of air each, unless only the ends show.
        if (axis.tickCount > 2)
            QVERIFY(pixels / (axis.tickCount - 1) >= 18);
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        QVERIFY(qFuzzyCompare(mantissa, 1.0) || qFuzzyCompare(mantissa, 2.0) || qFuzzyCompare(mantissa, 5.0));
    }

    // Round times (1, 2, 5, 10, 15, 30 seconds or minutes, hours, days), as many as fit side
    // by side on the axis, labels as short as the step allows and never touching.
    void timeTicks_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QStringList>("labels");
        const qint64 minute = 60000;
        QTest::newRow("10 min, wide") << at(1, 14, 0) << at(1, 14, 10) << 600 << minute
                                      << QStringList{"14:00", "14:01", "14:02", "14:03", "14:04", "14:05",
                                                     "14:06", "14:07", "14:08", "14:09", "14:10"};
        QTest::newRow("10 min, half") << at(1, 14, 0) << at(1, 14, 10) << 250 << 2 * minute
                                      << QStringList{"14:00", "14:02", "14:04", "14:06", "14:08", "14:10"};
        QTest::newRow("10 min, narrow")
            << at(1, 14, 0) << at(1, 14, 10) << 120 << 5 * minute << QStringList{"14:00", "14:05", "14:10"};
        QTest::newRow("off the minute") << at(1, 14, 3, 20) << at(1, 14, 13, 20) << 300 << 2 * minute
                                        << QStringList{"14:04", "14:06", "14:08", "14:10", "14:12"};
        QTest::newRow("2 min, seconds")
            << at(1, 14, 0) << at(1, 14, 2) << 500 << 30000LL
            << QStringList{"14:00:00", "14:00:30", "14:01:00", "14:01:30", "14:02:00"};
        QTest::newRow("12 hours") << at(1, 0, 0) << at(1, 12, 0) << 400 << 120 * minute
                                  << QStringList{"00:00", "02:00", "04:00", "06:00",
                                                 "08:00", "10:00", "12:00"};
        QTest::newRow("3 days") << at(1, 0, 0) << at(4, 0, 0) << 600 << 720 * minute
                                << QStringList{"01 Mar 00:00", "01 Mar 12:00", "02 Mar 00:00", "02 Mar 12:00",
                                               "03 Mar 00:00", "03 Mar 12:00", "04 Mar 00:00"};
        QTest::newRow("room for one")
            << at(1, 14, 0) << at(1, 14, 10) << 30 << 15 * minute << QStringList{"14:00"};
    }
    void yearsOfTimeGiveAFewTicks()
    {
        // Placeholder rows stamped by an old server clock beside rows of today: the
        // steps are counted before any tick is made.
        const qint64 from = QDateTime(QDate(2014, 3, 7), QTime(21, 5)).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2026, 12, 13), QTime(10, 0)).toMSecsSinceEpoch();
        const TimeAxis axis = TimeAxis::fit(from, to, 73, fixedWidth);
        QVERIFY(axis.ticks.size() <= 2);
        QCOMPARE(axis.ticks.size(), axis.labels.size());
    }
    void timeTicks()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, pixels);
        QFETCH(qint64, step);
        QFETCH(QStringList, labels);
        const TimeAxis axis = TimeAxis::fit(from, to, pixels, fixedWidth);
        QCOMPARE(axis.step, step);
        QCOMPARE(axis.labels, labels);
        QCOMPARE(axis.ticks.size(), labels.size());
        for (qsizetype i = 0; i < axis.ticks.size(); ++i) {
            QVERIFY(axis.ticks[i] >= from && axis.ticks[i] <= to);
            QVERIFY(!axis.labels[i].contains(QChar(0x2026)));
            if (i > 0) {
                const double spacing = double(axis.ticks[i] - axis.ticks[i - 1]) * pixels / double(to - from);
                QVERIFY(spacing >= fixedWidth(axis.labels[i]) + TimeAxis::Gap);
            }
        }
    }

    // Whatever the chart's size, every label is shown whole, inside the chart, clear of
    // its neighbours and of the plot.
    void chartLabelsFit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(900, 300);
        QTest::newRow("small") << QSize(300, 70);
        QTest::newRow("narrow") << QSize(150, 60);
        QTest::newRow("three columns at 800") << QSize(170, 80);
    }
    void chartLabelsFit()
    {
        QFETCH(QSize, size);
        TimeSeriesChart chart;
        chart.setChartTitle(QStringLiteral("Lock Requests/Sec"));
        chart.resize(size);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QList<QPointF> points;
        const qint64 start = Start.toMSecsSinceEpoch();
        for (int i = 0; i <= 120; ++i)
            points.append(QPointF(double(start + 5000LL * i), 38000.0 + 1000 * (i % 3)));
        chart.setPoints(points, start, start + 600000);
        const QRectF plot = chart.plotRect();
        const QRectF whole(QPointF(0, 0), QSizeF(chart.size()));

        const QList<QRectF> values = chart.valueLabelRects();
        QVERIFY(values.size() >= 2);
        QCOMPARE(values.size(), chart.valueLabels().size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            QVERIFY(whole.contains(values[i]));
            QVERIFY(values[i].right() <= plot.left());
            if (i > 0)
                QVERIFY(values[i].bottom() <= values[i - 1].top());
        }
        const QList<QRectF> times = chart.timeLabelRects();
        QVERIFY(!times.isEmpty());
        for (qsizetype i = 0; i < times.size(); ++i) {
            QVERIFY2(whole.contains(times[i]), qPrintable(chart.timeLabels().join(u' ')));
            QVERIFY(times[i].top() >= plot.bottom());
            if (i > 0)
                QVERIFY(times[i].left() >= times[i - 1].right());
        }
        for (const QString& label : chart.valueLabels() + chart.timeLabels())
            QVERIFY(!label.contains(QChar(0x2026)));
    }

    // A lone point, and the newest point of a live chart, carry a marker large enough to
    // see; a history chart marks only a point that stands alone.
    void singlePointIsVisible_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("marked");
        QTest::newRow("live, one point") << true << 1 << 1;
        QTest::newRow("live, many") << true << 30 << 1;
        QTest::newRow("history, one point") << false << 1 << 1;
        QTest::newRow("history, many") << false << 30 << 0;
    }
    void singlePointIsVisible()
    {
        QFETCH(bool, live);
        QFETCH(int, points);
        QFETCH(int, marked);
        TimeSeriesChart chart;
        TimeSeriesChart::Look look;
        look.markNewest = live;
        look.area = QColor(0x20, 0x60, 0xe0);
        chart.setLook(look);
        chart.resize(300, 160);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QList<QPointF> data;
        const qint64 start = Start.toMSecsSinceEpoch();
        for (int i = 0; i < points; ++i)
            data.append(QPointF(double(start + 300000 + 10000LL * i), 40));
        chart.setPoints(data, start, start + 900000);
        QCOMPARE(chart.markedPoints().size(), marked);
        if (marked)
            QCOMPARE(chart.markedPoints().first(), data.last());

        // On screen: the marker is a blot of its colour, several pixels across.
        const auto blot = [&chart, &look, &data] {
            const QImage image = chart.grab().toImage();
            const QColor marker = look.area.darker(115);
            const QPointF centre = chart.chart()->mapToPosition(data.last());
            int pixels = 0;
            for (int x = int(centre.x()) - 6; x <= int(centre.x()) + 6; ++x)
                for (int y = int(centre.y()) - 6; y <= int(centre.y()) + 6; ++y)
                    pixels += image.rect().contains(x, y) && close(image.pixel(x, y), marker.rgb());
            return pixels;
        };
        if (marked) {
            QTRY_VERIFY2(blot() >= 16, qPrintable(QString::number(blot())));
        } else {
            // The chart lays out its points on the next turns of the loop; a marker would
            // show by then.
            QTest::qWait(20);
            QCOMPARE(blot(), 0);
        }
    }
};

QTEST_MAIN(TestChartAxes)
#include "tst_chartaxes.moc"
