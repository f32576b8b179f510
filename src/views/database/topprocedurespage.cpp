/*
 * Builds the toolbar of the top-procedures page and lays it out above the given grid. The toolbar
 * holds a bold caption, a combo box of seven rankings whose entries each begin with their code
 * digit, a second caption and a spin box for the count. The two accessors read the current choices
 * back for the code that runs the query.
 */
#include "views/database/topprocedurespage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>

#include <limits>

namespace {

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // A little space on both sides keeps the bold caption apart from the neighbouring toolbar
    // widgets.
    label->setContentsMargins(6, 0, 4, 0);
    return label;
}

} // namespace

TopProceduresPage::TopProceduresPage(BandedGrid* grid, QWidget* parent)
    : QWidget(parent)
    , m_order(new QComboBox)
    , m_top(new QSpinBox)
{
    setObjectName(QStringLiteral("TopProceduresPage"));
    QToolBar* bar = PageToolbar::create(this);
    bar->addWidget(boldLabel(QStringLiteral("List top SPROC:"), bar));
    m_order->setObjectName(QStringLiteral("cbQryType"));
    m_order->addItems({QStringLiteral("1 - by I/O"), QStringLiteral("2 - by Reads"),
                       QStringLiteral("3 - by Writes"), QStringLiteral("4 - by CPU"),
                       QStringLiteral("5 - by Memory Pressure"), QStringLiteral("6 - by Executions"),
                       QStringLiteral("7 - by Call/Sec")});
    // CPU becomes the starting ranking only because this text matches one of the added entries
    // exactly.
    m_order->setCurrentText(QStringLiteral("4 - by CPU"));
    m_order->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(m_order);
    bar->addWidget(boldLabel(QStringLiteral("# of top sprocs?"), bar));
    m_top->setObjectName(QStringLiteral("spnTopQry"));
    // Zero is accepted as a count; the arrows move by 10, starting from 50.
    m_top->setRange(0, std::numeric_limits<int>::max());
    m_top->setSingleStep(10);
    m_top->setValue(50);
    bar->addWidget(m_top);
    PageToolbar::layOutPage(this, bar, grid);
}

QString TopProceduresPage::orderCode() const
{
    // The code is a single character, so this holds only while every entry starts with a one-digit
    // code followed by a non-digit.
    return m_order->currentText().left(1);
}

int TopProceduresPage::topCount() const
{
    return m_top->value();
}
