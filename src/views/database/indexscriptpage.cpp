/*
 * Wraps a grid in a page whose toolbar copies the script column of the chosen rows to the
 * clipboard, from its button or from the grid's row menu. The constructor is given the field
 * holding the script and whether to add a minimum-pages spin box. Changes to that box go out as
 * minimumPagesChanged. selectedScripts maps the grid's view rows back to model rows and collects
 * their non-empty scripts; copyScripts puts them on the clipboard and reports through
 * statusMessage.
 */
#include "views/database/indexscriptpage.h"

#include "sql/indexscripts.h"
#include "views/bandedgrid.h"
#include "views/gridmodel.h"
#include "views/pagetoolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <limits>

IndexScriptPage::IndexScriptPage(BandedGrid* grid, GridModel* model, const QString& scriptField,
                                 bool withMinimumPages, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_model(model)
    , m_scriptField(scriptField)
{
    QToolBar* bar = PageToolbar::create(this);
    m_copy = PageToolbar::addButton(bar, QStringLiteral("btnCopyScript"),
                                    QStringLiteral("Copy the index script of the selected rows"),
                                    QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Copy script"));
    connect(m_copy, &QToolButton::clicked, this, &IndexScriptPage::copyScripts);
    if (withMinimumPages) {
        auto* label = new QLabel(QStringLiteral("Minimum pages:"), bar);
        label->setContentsMargins(12, 0, 4, 0);
        bar->addWidget(label);
        m_minimumPages = new QSpinBox(bar);
        m_minimumPages->setObjectName(QStringLiteral("spnMinimumPages"));
        // Any non-negative page count, in steps of 100, starting at the default minimum.
        m_minimumPages->setRange(0, std::numeric_limits<int>::max());
        m_minimumPages->setSingleStep(100);
        m_minimumPages->setGroupSeparatorShown(true);
        m_minimumPages->setValue(IndexScripts::DefaultMinimumPages);
        const QString hint =
            QStringLiteral("Indexes with fewer pages are left alone whatever their fragmentation");
        m_minimumPages->setToolTip(hint);
        m_minimumPages->setStatusTip(hint);
        bar->addWidget(m_minimumPages);
        connect(m_minimumPages, &QSpinBox::valueChanged, this, &IndexScriptPage::minimumPagesChanged);
    }
    // Every row menu the grid opens gets a Copy script entry. The row argument is ignored because
    // the copy works from the selection.
    connect(grid, &BandedGrid::rowMenuRequested, this, [this](int, QMenu* menu) {
        menu->addAction(QStringLiteral("Copy script"), this, &IndexScriptPage::copyScripts);
    });
    PageToolbar::layOutPage(this, bar, grid);
}

int IndexScriptPage::minimumPages() const
{
    // Pages built without the spin box report the default minimum.
    return m_minimumPages ? m_minimumPages->value() : IndexScripts::DefaultMinimumPages;
}

QString IndexScriptPage::selectedScripts() const
{
    QTableView* view = m_grid->view();
    // The selection gives one index per cell, so each row is kept once. The rows are then sorted
    // to copy in the grid's top-to-bottom order.
    QList<int> viewRows;
    if (const QItemSelectionModel* selection = view->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            if (!viewRows.contains(index.row()))
                viewRows.append(index.row());
    std::sort(viewRows.begin(), viewRows.end());
    // With nothing selected, only the focused row is copied.
    if (viewRows.isEmpty() && view->currentIndex().isValid())
        viewRows.append(view->currentIndex().row());
    const GridRows& rows = m_model->rows();
    const int field = fieldIndex(rows.fields, m_scriptField);
    QStringList scripts;
    for (int viewRow : viewRows) {
        // The view may be sorted or grouped, so each view row is mapped to its model row. Headings
        // map below zero and are skipped, as are rows without the script field or with an empty
        // script.
        const int row = m_grid->sourceRow(view->model()->index(viewRow, 0));
        if (field < 0 || row < 0 || row >= rows.rows.size())
            continue;
        const QString script = rows.rows[row].value(field).toString();
        if (!script.isEmpty())
            scripts.append(script);
    }
    return scripts.join(QLatin1Char('\n'));
}

void IndexScriptPage::copyScripts()
{
    const QString scripts = selectedScripts();
    if (scripts.isEmpty()) {
        Q_EMIT statusMessage(QStringLiteral("No script for the selected rows"));
        return;
    }
    // A trailing newline follows the last script.
    QApplication::clipboard()->setText(scripts + QLatin1Char('\n'));
    Q_EMIT statusMessage(QStringLiteral("Script copied"));
}
