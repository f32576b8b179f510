#pragma once

#include <QObject>

// The data module: owns the server connections, the data sets and the in-memory
// tables for the whole run. It knows no widgets.
class TDM final : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TDM)
};
