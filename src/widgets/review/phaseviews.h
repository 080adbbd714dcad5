#pragma once

#include "widgets/mainwindow/phaseselector.h"
#include "worktables/phasegridmodel.h"
#include "db/query.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QStyle>
#include <QTreeView>

#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class TOutbridgeMainFrm;
struct TAppRec;
struct TTakeoffRec;

namespace db {
class Session;
}

// A grouped review grid: one title line (a click on a title sorts the rows within their
// groups by that column, a second click the other way round), whole-row selection of one or
// more rows, copied as tab-separated lines (Ctrl+C or the context menu), nothing editable;
// the columns start at their widths in characters and keep their proportions when the grid
// is resized, filling its width without a scroll bar unless the user widened a column beyond
// it. A group row shows its whole value across the row, with the group's total under "Qty"
// when it has one. A cell whose text is cut shows it in a tooltip.
class TPhaseGrid : public QTreeView
{
    Q_OBJECT

public:
    TPhaseGrid(PhaseGridModel *model, QWidget *parent = nullptr);

    PhaseGridModel *gridModel() const { return m_model; }
    // Shows the groups opened after the model was reloaded.
    void showGroups();
    // The width in pixels of a column `characters` wide, in the grid's font.
    int designWidth(int characters) const;
    // The full text of the cell when the grid shows it cut; empty when it shows all of it.
    QString cellToolTip(const QModelIndex &index) const;

    // The columns' shares of the width as the user left them (for the settings file), and
    // the same put back; a list that does not fit the columns is ignored.
    QList<int> columnShares() const;
    void setColumnShares(const QList<int> &shares);

    // The selected rows as the clipboard gets them; copySelection() puts them there.
    QString selectedRowsText() const;
    void copySelection();
    // Shows only the rows that hold text (see PhaseGridModel::setFilterText).
    void setFilterText(const QString &text);

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void fitColumns(int viewportWidth);
    void setWidths();
    // Where the group row at index draws its value, its total and its unit.
    struct GroupRowLayout
    {
        QRect name;
        QString nameText;
        QRect total;
        QString totalText;
        QRect unit;
        QString unitText;
    };
    GroupRowLayout groupRowLayout(const QModelIndex &index, const QRect &row) const;

    PhaseGridModel *m_model;
    QList<double> m_widths;
    int m_laidOutWidth = 0;
    bool m_scaling = false;
};

// The phase selector in the main window's header and the three review grids on the tabs
// "Items", "Materials" and "Labor", fed by the data module's grid sources.
class TPhaseViews : public QObject, public PhaseSelector
{
    Q_OBJECT

public:
    // The grids are put into the window's tabs and the selector is drawn here from now on.
    // The three sources get their statements; they live at least as long as this object.
    TPhaseViews(TOutbridgeMainFrm &mainFrm, TAppRec &appRec, TTakeoffRec &takeoffEnv, db::Query &qryTakeoff,
                db::Query &qryMaterials, db::Query &qryLabor, db::Session &session);
    // The same with grid sources of its own on "TempAlias".
    TPhaseViews(TOutbridgeMainFrm &mainFrm, TAppRec &appRec, TTakeoffRec &takeoffEnv, db::Session &session);
    ~TPhaseViews() override;

    // Becomes the window's phase selector.
    void install();

    // Rebuilds Phases and the selector from the project's phase table. A failure shows a
    // warning, clears ProjectOpen and disables the toolbar buttons.
    void FillPhaseNames() override;
    // Applies the selector's entry: the selected phase, the record count in the header and
    // the three grids filtered to that phase. Without an entry the grids are emptied.
    void ComboBoxPhasesChange() override;
    // Closes the phase list query and lets go of the grids' rows (the working tables are
    // about to be rebuilt).
    void CloseChecklist() override;

    // Draws entry `index` of the selector: exported phases in black and struck out.
    void ComboBoxPhasesDrawItem(QPainter *painter, int index, const QRect &rect, QStyle::State state) const;
    // Draws a "Qty" cell of a totals grid: "#,##0.00", 4 pixels in from the right edge, or
    // from the left edge when the cell is too narrow for that. Other cells are not touched;
    // returns whether it drew the cell.
    static bool wwGridMaterialsDrawDataCell(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index);

    db::Query qryChecklist;
    // The find boxes above the grids: each filters its tab's grid as the user types.
    QLineEdit *edtFindItems = nullptr;
    QLineEdit *edtFindMaterials = nullptr;
    QLineEdit *edtFindLabor = nullptr;
    TPhaseGrid *wwGridTakeoff = nullptr;
    TPhaseGrid *wwGridMaterials = nullptr;
    TPhaseGrid *wwDBGrid1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showGrid(PhaseGridModel::Rows rows, TPhaseGrid *grid);
    void emptyGrids();
    // Runs work on a thread of its own with a database session of its own, while the window
    // goes on showing status. Returns the failure's message; empty when the work went well.
    QString readBeside(const QString &status, const std::function<void(db::Session &)> &work,
                       std::function<void()> cancel = {});
    void paintSelectorFace();
    void setUp(db::Query &qryTakeoff, db::Query &qryMaterials, db::Query &qryLabor);

    TOutbridgeMainFrm &m_mainFrm;
    TAppRec &m_appRec;
    TTakeoffRec &m_takeoffEnv;
    db::Session &m_session;
    struct OwnSources;
    std::unique_ptr<OwnSources> m_ownSources;
    db::Query *m_qryTakeoff;
    db::Query *m_qryMaterials;
    db::Query *m_qryLabor;
    QPointer<QComboBox> m_combo;
};
