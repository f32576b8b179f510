#pragma once

#include "views/gridmodel.h"

#include <QWidget>

class BandedGrid;
class QCheckBox;
class SessionDetailPane;

// "All Sessions": every session on the server, one row per task of its request, and under
// the list the focused session in detail.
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
    SessionDetailPane* detailPane() const { return m_detail; }

Q_SIGNALS:
    void executeRequested();
    void saveGridRequested();
    // "Kill session …" on a row: the session id as the row holds it.
    void killRequested(const QVariant& sessionId);

private:
    void addSessionToggles();

    GridModel* m_model;
    BandedGrid* m_grid;
    SessionDetailPane* m_detail;
    QCheckBox* m_hideSystem = nullptr;
    QCheckBox* m_hideSleeping = nullptr;
};
