#pragma once

#include "views/gridmodel.h"

#include <QWidget>

class BandedGrid;
class QCheckBox;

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
    QCheckBox* hideSystemBox() const { return m_hideSystem; }
    QCheckBox* hideSleepingBox() const { return m_hideSleeping; }

Q_SIGNALS:
    void executeRequested();
    void saveGridRequested();
    // "Kill session …" on a row: the session id as the row holds it.
    void killRequested(const QVariant& sessionId);

private:
    void addSessionToggles();

    GridModel* m_model;
    BandedGrid* m_grid;
    QCheckBox* m_hideSystem = nullptr;
    QCheckBox* m_hideSleeping = nullptr;
};
