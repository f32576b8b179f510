#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// The collector's latest samples in Prometheus's text exposition format (0.0.4): every
// numeric column of the sample as a gauge in base units (seconds, bytes, ratios) with
// the label instance, the wait categories with the label category, and whether each
// instance is up and when it last gave a sample.
namespace MetricsText {

struct InstanceState {
    QString instance;
    bool up = false;
    QVariantList sample; // the sample schema's 71 values; empty before the first sample
    QVariantList waits;  // the wait table's row; empty when not taken
    QDateTime sampledAt; // the collector's clock when the sample arrived
};

// A label value with backslash, double quote and line feed escaped.
QString escapeLabel(const QString& value);

QString render(const QList<InstanceState>& instances);

inline const QString ContentType = QStringLiteral("text/plain; version=0.0.4; charset=utf-8");

} // namespace MetricsText
