#pragma once

#include <QString>
#include <QWidget>

class BandedGrid;
class GridModel;
class QSpinBox;
class QToolButton;

// An index page whose rows carry a script: its grid under a toolbar with "Copy script",
// which copies the scripts of the selected rows (the focused row's when none is selected)
// for the DBA to review and run elsewhere. The fragmentation page adds its minimum page
// count there.
class IndexScriptPage final : public QWidget {
    Q_OBJECT
public:
    IndexScriptPage(BandedGrid* grid, GridModel* model, const QString& scriptField, bool withMinimumPages,
                    QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(IndexScriptPage)

    // The scripts "Copy script" copies now, one a line; empty when no row has one.
    QString selectedScripts() const;
    int minimumPages() const;

    QToolButton* copyButton() const { return m_copy; }
    QSpinBox* minimumPagesBox() const { return m_minimumPages; }

public Q_SLOTS:
    void copyScripts();

Q_SIGNALS:
    void minimumPagesChanged(int pages);
    void statusMessage(const QString& text);

private:
    BandedGrid* m_grid;
    GridModel* m_model;
    QString m_scriptField;
    QToolButton* m_copy;
    QSpinBox* m_minimumPages = nullptr;
};
