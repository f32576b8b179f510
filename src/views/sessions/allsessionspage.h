#pragma once

#include "views/gridmodel.h"

#include <QWidget>

class BandedGrid;

// "All Sessions": every session on the server, one row per task of its request.
class AllSessionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit AllSessionsPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AllSessionsPage)

    void showRows(const GridRows& rows);
    void clearRows();
    const GridRows& rows() const;
    BandedGrid* grid() const { return m_grid; }

Q_SIGNALS:
    void executeRequested();
    void saveGridRequested();
    // "Kill session …" on a row: the session id as the row holds it.
    void killRequested(const QVariant& sessionId);

private:
    GridModel* m_model;
    BandedGrid* m_grid;
};
