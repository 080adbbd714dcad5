/*
 * Builds and drives the dialog for opening a project: a project-space combo with Browse on top, a
 * notice when the data folder is missing, an incremental title search, the sortable project grid
 * and the Open and Cancel buttons. FormActivate runs at each showing; it fills the space list and
 * opens m_projects on env.DataPath, and cbDirPathChange moves the list to another space. A reset
 * of the grid's model refills the title search, and the search and the grid's current row keep
 * each other in step. Each way out goes through done, which closes the list; GetProject and
 * IsProjectHere open and close it themselves without showing the dialog.
 */
#include "widgets/takeoff/openprojectfrm.h"
#include "base/failure.h"
#include "base/folderpath.h"
#include "takeoff/foldercase.h"
#include "widgets/takeoff/mysortgrid.h"
#include "takeoff/gridsort.h"
#include "widgets/controls/dialogmanners.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace {

// Background of the project-space combo.
const QColor clMoneyGreen(0xC0, 0xDC, 0xC0);
// The pale band that dbGridProjectsCalcCellColors puts on every fourth screen row.
const QColor clInfoBk(0xFF, 0xFF, 0xE1);

// Paints the project list with the dialog's cell colours; the band follows the screen rows.
class ProjectRowDelegate : public QStyledItemDelegate
{
public:
    // Parented to the grid, so the grid deletes it; the grid pointer is kept to find which model
    // row is at the top of the view.
    explicit ProjectRowDelegate(TMySortGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // rowAt(0) is the model row at the top of the viewport, or -1 for an empty grid, which is
        // clamped to 0. Example: scrolled so row 10 is on top, row 13 gets screen row 3, and (3 +
        // 1) % 4 == 0 bands it.
        const int top = std::max(0, m_grid->rowAt(0));
        const bool selected = option->state & QStyle::State_Selected;
        QColor font;
        QColor background;
        // HighlightedText gets the same colour, so a selected row shows the white text chosen
        // there.
        TOpenProjectFrm::dbGridProjectsCalcCellColors(index.row() - top, selected, font, background);
        option->palette.setColor(QPalette::Text, font);
        option->palette.setColor(QPalette::HighlightedText, font);
        // An invalid colour, given for selected rows, leaves the style's highlight in place.
        if (background.isValid())
            option->backgroundBrush = background;
    }

private:
    TMySortGrid *m_grid;
};

// A named child widget; a height of 0 or less leaves the height free, as for the grid's panel,
// which takes the spare height.
QWidget *panel(QWidget *parent, const char *name, int height)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

} // namespace

// m_projects is built on the same session; the dialog only fills itself when it shows, through
// FormActivate.
TOpenProjectFrm::TOpenProjectFrm(db::Session &session, TakeoffState &takeoff, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_takeoff(takeoff)
    , m_projects(session)
{
    setObjectName(QStringLiteral("OpenProjectFrm"));
    setWindowTitle(QStringLiteral("Select Project to Open"));
    SetDialogManners(this);
    resize(600, 600);

    pnlCombo1 = panel(this, "pnlCombo1", 41);
    cbDirPath = new QComboBox(pnlCombo1);
    cbDirPath->setObjectName(QStringLiteral("cbDirPath"));
    // NoInsert keeps typed folders out of the item list, and no completer means typing is never
    // completed from the recorded spaces.
    cbDirPath->setEditable(true);
    cbDirPath->setInsertPolicy(QComboBox::NoInsert);
    cbDirPath->setCompleter(nullptr);
    cbDirPath->setToolTip(QStringLiteral("Other projects spaces"));
    QPalette green = cbDirPath->palette();
    green.setColor(QPalette::Base, clMoneyGreen);
    cbDirPath->setPalette(green);
    btnAddPath = new QPushButton(QStringLiteral("+"), pnlCombo1);
    btnAddPath->setObjectName(QStringLiteral("btnAddPath"));
    btnAddPath->setFixedSize(20, 20);
    btnAddPath->setEnabled(false);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), pnlCombo1);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Not auto-default, so Enter does not trigger Browse; btnOk is the default button.
    btnBrowse->setAutoDefault(false);
    btnBrowse->setToolTip(QStringLiteral("Choose Quantra's data folder or another project space"));
    auto *row1 = new QHBoxLayout(pnlCombo1);
    row1->setContentsMargins(4, 4, 4, 4);
    row1->addWidget(cbDirPath, 1);
    row1->addWidget(btnBrowse);
    row1->addSpacing(8);
    row1->addWidget(btnAddPath);

    lblNoDataFolder = new QLabel(this);
    lblNoDataFolder->setObjectName(QStringLiteral("lblNoDataFolder"));
    lblNoDataFolder->setWordWrap(true);
    lblNoDataFolder->setContentsMargins(6, 2, 6, 2);
    lblNoDataFolder->hide();

    pnlCombo2 = panel(this, "pnlCombo2", 41);
    wwDBLookupCombo1 = new QComboBox(pnlCombo2);
    wwDBLookupCombo1->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    wwDBLookupCombo1->setEditable(true);
    wwDBLookupCombo1->setInsertPolicy(QComboBox::NoInsert);
    wwDBLookupCombo1->setCompleter(nullptr);
    wwDBLookupCombo1->setToolTip(QStringLiteral("Incremental title search"));
    auto *row2 = new QHBoxLayout(pnlCombo2);
    row2->setContentsMargins(4, 4, 32, 4);
    row2->addWidget(wwDBLookupCombo1, 1);

    pnlUnder = panel(this, "pnlUnder", 0);
    dbGridProjects = new TMySortGrid(pnlUnder);
    dbGridProjects->setObjectName(QStringLiteral("dbGridProjects"));
    // Engine errors from a title click reach the user through the takeoff state's notify.
    dbGridProjects->onError = [this](const QString &message) { m_takeoff.notify(message); };
    dbGridProjects->DefaultSortAscending = true;
    dbGridProjects->setFillFullWidth(true);
    // The last column is stretched to the grid's width, so a horizontal scroll bar would never be
    // needed.
    dbGridProjects->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed column order, because columnWidths and setColumnWidths address columns by their index.
    dbGridProjects->horizontalHeader()->setSectionsMovable(false);
    dbGridProjects->setItemDelegate(new ProjectRowDelegate(dbGridProjects));
    dbGridProjects->setColumns({{QStringLiteral("LongName"), QStringLiteral("Project Title"), 40},
                                {QStringLiteral("ShortName"), QStringLiteral("Folder"), 20},
                                {QStringLiteral("Modified"), QStringLiteral("Last Modified"), 16}});
    // The grid shows the query owned by m_projects; it reads it again only through refresh.
    dbGridProjects->setDataSet(&m_projects.qryProjects());
    auto *under = new QVBoxLayout(pnlUnder);
    under->setContentsMargins(0, 0, 0, 0);
    under->addWidget(dbGridProjects);

    pnlButtons = panel(this, "pnlButtons", 42);
    btnOk = new QPushButton(QStringLiteral("&Open"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setFixedSize(77, 23);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setFixedSize(77, 23);
    auto *row3 = new QHBoxLayout(pnlButtons);
    row3->setContentsMargins(4, 4, 8, 4);
    row3->addStretch();
    row3->addWidget(btnOk);
    row3->addSpacing(4);
    row3->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlCombo1);
    layout->addWidget(lblNoDataFolder);
    layout->addWidget(pnlCombo2);
    // Stretch factor 1: the grid's panel takes all the height the other rows leave.
    layout->addWidget(pnlUnder, 1);
    layout->addWidget(pnlButtons);

    connect(btnOk, &QPushButton::clicked, this, &TOpenProjectFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TOpenProjectFrm::btnCancelClick);
    connect(dbGridProjects, &QAbstractItemView::doubleClicked, this, &TOpenProjectFrm::dbGridProjectsDblClick);
    // A typed folder is checked when the typing is done, not at every key.
    connect(cbDirPath->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only while the dialog shows, and only for a text that differs from the current space, so
        // losing focus when the dialog closes or without any edit reopens nothing.
        if (isVisible() && cbDirPath->currentText() != m_dirText)
            cbDirPathChange();
    });
    connect(btnBrowse, &QPushButton::clicked, this, &TOpenProjectFrm::btnBrowseClick);
    // Enter in the folder box ends the typing there; it opens no project.
    cbDirPath->lineEdit()->installEventFilter(this);
    // Picking a recorded space from the drop-down list; choosing the current one again does
    // nothing.
    connect(cbDirPath, &QComboBox::activated, this, [this] {
        if (cbDirPath->currentText() != m_dirText)
            cbDirPathChange();
    });
    // textEdited fires for the user's typing only, so lookupEdited's own setText does not call it
    // again.
    connect(wwDBLookupCombo1->lineEdit(), &QLineEdit::textEdited, this, &TOpenProjectFrm::lookupEdited);
    connect(wwDBLookupCombo1, &QComboBox::activated, this, &TOpenProjectFrm::lookupActivated);
    // An invalid index (no current row) reaches currentRowChanged as -1.
    connect(dbGridProjects->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentRowChanged(current.isValid() ? current.row() : -1); });
    // The titles follow the list: a new space, a new order.
    connect(&dbGridProjects->datasetModel(), &QAbstractItemModel::modelReset, this, &TOpenProjectFrm::fillLookup);
}

// The widgets are children of the dialog, and Qt deletes them with it.
TOpenProjectFrm::~TOpenProjectFrm() = default;

void TOpenProjectFrm::reportError(const QString &text)
{
    // Shown to the user and also written to the log.
    m_takeoff.notify(text);
    m_takeoff.log(text);
}

void TOpenProjectFrm::ClearOpenRec()
{
    // Back to a default TOpenRec, so a record from an earlier showing cannot be taken for a new
    // choice.
    OpenRec = TOpenRec();
}

void TOpenProjectFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The space list, the project list and the selection are rebuilt at every showing.
    FormActivate();
}

void TOpenProjectFrm::FormActivate()
{
    const TTakeoffRec &env = m_takeoff.env;
    // Reads the one-shot flag and clears it at once, so only this showing selects no project.
    const bool selectNone = std::exchange(m_selectNone, false);
    cbDirPath->clear();
    TBPATHList.clear();
    // The spaces are a convenience: when the registry cannot say, only the current one shows.
    try {
        QString current = env.DataPath;
        // A bare drive such as "C:" becomes "C:\" so it compares equal to the recorded spaces.
        if (current.endsWith(QLatin1Char(':')))
            current += QLatin1Char('\\');
        TBPATHList = ReadProjectSpaces(m_takeoff).folders;
        cbDirPath->addItems(TBPATHList);
        if (!TBPATHList.contains(current))
            cbDirPath->addItem(current);
        // The matching item, or -1, which leaves the combo with no current item.
        int selected = -1;
        for (int i = 0; i < cbDirPath->count(); ++i) {
            if (cbDirPath->itemText(i) == current)
                selected = i;
        }
        cbDirPath->setCurrentIndex(selected);
    } catch (const std::exception &) {
    }
    // The text to compare with later, so only a real change of the space reopens the list.
    m_dirText = cbDirPath->currentText();

    // Without Quantra's data folder there is no list to read: the dialog says so in place of
    // an error, and Browse finds the folder.
    const bool dataFolder = !env.DataPath.isEmpty() && hasSubfolder(env.DataPath, QStringLiteral("System"));
    lblNoDataFolder->setVisible(!dataFolder);
    lblNoDataFolder->setText(QStringLiteral("Quantra's data folder was not found (%1 has no System folder). "
                                            "Choose it with Browse.")
                                 .arg(QDir::toNativeSeparators(env.DataPath)));
    // With no data folder the list is closed and the grid refreshed to show no rows; Open and the
    // search stay off until a space is accepted.
    if (!dataFolder) {
        ClearOpenRec();
        m_projects.close();
        btnOk->setEnabled(false);
        wwDBLookupCombo1->setEnabled(false);
        dbGridProjects->refresh();
        btnBrowse->setFocus();
        return;
    }

    try {
        ClearOpenRec();
        // Throws Failure when the list cannot be read; the catch below disables Open and the
        // search.
        m_projects.open(env.DataPath);
        wwDBLookupCombo1->setEnabled(true);
        // Open is enabled only when the list holds at least one project.
        btnOk->setEnabled(m_projects.qryProjects().RecordCount() > 0);
        dbGridProjects->refresh();
        // Puts back the widths last accepted; before any were accepted the list is empty and
        // setColumnWidths changes nothing.
        setColumnWidths(m_columnWidths);
        wwDBLookupCombo1->setEditText(QString());
        // The open project comes first; otherwise preferredTitle, which may be empty, and then
        // nothing is selected.
        const QString wanted = env.ProjectOpen ? env.ProjectName : preferredTitle;
        if (selectNone) {
            dbGridProjects->setCurrentIndex(QModelIndex());
            dbGridProjects->clearSelection();
        } else if (!wanted.isEmpty()) {
            const DatasetModel &model = dbGridProjects->datasetModel();
            for (int row = 0; row < model.rowCount(); ++row) {
                // Whole title in any case; the first matching row is selected.
                if (model.value(row, QStringLiteral("LongName")).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
                    selectRow(row);
                    break;
                }
            }
        }
        dbGridProjects->setFocus();
    } catch (const Failure &f) {
        btnOk->setEnabled(false);
        wwDBLookupCombo1->setEnabled(false);
        dbGridProjects->refresh();
        // The message names the database that failed, followed by the engine's text.
        reportError(QStringLiteral("Quantra's project list cannot be read: ") + m_projects.databaseName()
                    + QStringLiteral("\r\n") + f.message());
    }
}

void TOpenProjectFrm::cbDirPathChange()
{
    TTakeoffRec &env = m_takeoff.env;
    // The typed or chosen folder counts only with both a System and a Projects subfolder below it.
    const QString path = WithoutTrailingSeparator(cbDirPath->currentText());
    if (!path.isEmpty() && hasSubfolder(path, QStringLiteral("System")) && hasSubfolder(path, QStringLiteral("Projects"))) {
        env.DataPath = path;
        // The project the main window shows belongs to the space just left.
        env.ProjectOpen = false;
        SetNetFileDir(m_session, m_takeoff);
        // Recorded before the list opens, so a failure does not make the same text count as a new
        // change again.
        m_dirText = cbDirPath->currentText();
        lblNoDataFolder->hide();
        try {
            m_projects.open(env.DataPath);
            wwDBLookupCombo1->setEnabled(true);
            // Open comes back once a list with projects shows (after a missing data folder).
            if (m_projects.qryProjects().RecordCount() > 0)
                btnOk->setEnabled(true);
            dbGridProjects->refresh();
        } catch (const Failure &f) {
            dbGridProjects->refresh();
            reportError(QStringLiteral("Error 01 opening ") + m_projects.databaseName() + QStringLiteral("\r\n")
                        + f.message());
            // A list that cannot be read closes the dialog; done then closes the list.
            reject();
        }
        return;
    }
    const QChar sep = QDir::separator();
    reportError(path + sep + QStringLiteral("System;") + sep + QStringLiteral("Projects does not exist."));
    // The box returns to the current space, and m_dirText follows it so nothing else fires.
    cbDirPath->setEditText(env.DataPath);
    m_dirText = cbDirPath->currentText();
}

bool TOpenProjectFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: it is cheap, and asks nothing of the widgets.
    if (event->type() == QEvent::KeyPress && watched == cbDirPath->lineEdit()) {
        // Enter is consumed (true) so it never reaches the default Open button; any other key goes
        // on to the line edit.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (cbDirPath->currentText() != m_dirText)
                cbDirPathChange();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOpenProjectFrm::btnBrowseClick()
{
    // Starts at the current space; an empty result means the user cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Quantra's data folder"),
                                                             m_takeoff.env.DataPath);
    if (folder.isEmpty())
        return;
    // Native separators so the text compares equal to the recorded spaces; the check then runs
    // even when the text is unchanged.
    cbDirPath->setEditText(QDir::toNativeSeparators(folder));
    cbDirPathChange();
}

void TOpenProjectFrm::GetProjectData()
{
    // Cleared first, so a closed list or a grid with no current row leaves OpenRec empty.
    ClearOpenRec();
    if (!m_projects.isOpen())
        return;
    const int row = dbGridProjects->currentRow();
    if (row < 0)
        return;
    const DatasetModel &model = dbGridProjects->datasetModel();
    // The record is built from the current row's values together with the current space.
    OpenRec = ProjectList::projectRecord(m_takeoff.env.DataPath, model.value(row, QStringLiteral("ShortName")).toString(),
                                         model.value(row, QStringLiteral("LongName")).toString(),
                                         model.value(row, QStringLiteral("Password")).toString());
}

void TOpenProjectFrm::btnOkClick()
{
    // The row is read before the list closes; after close, isOpen fails and OpenRec would stay
    // empty.
    GetProjectData();
    m_projects.close();
    accept();
}

void TOpenProjectFrm::btnCancelClick()
{
    reject();
}

void TOpenProjectFrm::dbGridProjectsDblClick()
{
    // A double click acts as Open, with the row that the click made current.
    btnOkClick();
}

void TOpenProjectFrm::done(int result)
{
    // Every way out (Open, Cancel, Esc, the close box) leaves the list closed.
    m_projects.close();
    // The refresh after close empties the grid, so it shows no rows of a closed list.
    dbGridProjects->refresh();
    QDialog::done(result);
}

void TOpenProjectFrm::GetProject(const QString &title)
{
    const QString dataPath = m_takeoff.env.DataPath;
    // Binds the query to the current space and opens it apart from the grid, whose model is not
    // refreshed.
    m_projects.bind(dataPath);
    try {
        m_projects.qryProjects().Open();
        // A title that is not found gives an empty record.
        TOpenRec found = m_projects.locateTitle(title) ? m_projects.currentProject(dataPath) : TOpenRec();
        m_projects.close();
        // A title that is not listed is kept in MissingTitle, so the caller can name it.
        if (!found.Found && found.MissingTitle.isEmpty())
            found.MissingTitle = title;
        OpenRec = found;
    } catch (const Failure &f) {
        // On failure OpenRec is not assigned and keeps what it held.
        m_projects.close();
        reportError(QStringLiteral("Error - GetProject ") + title + QStringLiteral("\r\n") + m_projects.databaseName()
                    + QStringLiteral("\r\n") + f.message());
    }
}

bool TOpenProjectFrm::IsProjectHere(const QString &title)
{
    m_projects.bind(m_takeoff.env.DataPath);
    try {
        m_projects.qryProjects().Open();
        // The list is closed before returning, whichever way locateTitle answers.
        const bool here = m_projects.locateTitle(title);
        m_projects.close();
        return here;
    } catch (const Failure &f) {
        m_projects.close();
        reportError(QStringLiteral("Error - IsProjectHere ") + title + QStringLiteral("\r\n")
                    + m_projects.databaseName() + QStringLiteral("\r\n") + f.message());
        return false;
    }
}

void TOpenProjectFrm::dbGridProjectsCalcCellColors(int screenRow, bool selected, QColor &font, QColor &background)
{
    // Unselected rows: screen rows 3, 7, 11 and so on get the band ((3 + 1) % 4 == 0), all others
    // white.
    font = Qt::black;
    if (selected) {
        font = Qt::white;
        background = QColor();   // the grid's highlight stays
        return;
    }
    background = (screenRow + 1) % 4 == 0 ? clInfoBk : QColor(Qt::white);
}

void TOpenProjectFrm::fillLookup()
{
    const DatasetModel &model = dbGridProjects->datasetModel();
    // The typed text survives the refill; blocking signals keeps clear and addItem from firing
    // activated or changing the grid.
    const QString text = wwDBLookupCombo1->currentText();
    const QSignalBlocker block(wwDBLookupCombo1);
    wwDBLookupCombo1->clear();
    for (int row = 0; row < model.rowCount(); ++row)
        wwDBLookupCombo1->addItem(model.value(row, QStringLiteral("LongName")).toString());
    // No item chosen, so the items stay in the grid's row order and a combo index equals a model
    // row, which lookupActivated relies on.
    wwDBLookupCombo1->setCurrentIndex(-1);
    wwDBLookupCombo1->setEditText(text);
}

void TOpenProjectFrm::selectRow(int row)
{
    const DatasetModel &model = dbGridProjects->datasetModel();
    // Rows out of range, such as the -1 of an empty search, leave the selection unchanged.
    if (row < 0 || row >= model.rowCount())
        return;
    const QModelIndex index = model.index(row, 0);
    dbGridProjects->setCurrentIndex(index);
    // The row is scrolled into view, so a match further down the list shows.
    dbGridProjects->scrollTo(index);
}

void TOpenProjectFrm::lookupEdited(const QString &text)
{
    // Erasing the whole text leaves the grid's row where it was.
    if (text.isEmpty())
        return;
    const DatasetModel &model = dbGridProjects->datasetModel();
    // A negative result (no title found) leaves the grid and the typed text as they are.
    const int row = model.findPrefix(QStringLiteral("LongName"), text);
    if (row < 0)
        return;
    // Making the row current runs currentRowChanged, which keeps the search text because the title
    // begins with it.
    selectRow(row);
    // The matching title shows, its untyped rest selected so typing goes on replacing it.
    const QString title = model.value(row, QStringLiteral("LongName")).toString();
    QLineEdit *edit = wwDBLookupCombo1->lineEdit();
    edit->setText(title);
    // A negative length selects backwards: typed "Ro" with title "Roof" selects from 4 back to 2,
    // so "of" is selected and the cursor stands after "Ro".
    edit->setSelection(int(title.size()), int(text.size() - title.size()));
}

void TOpenProjectFrm::currentRowChanged(int row)
{
    // The search text stands for the selected project: once the selection moves to a title
    // it does not begin, the text goes.
    const QString text = wwDBLookupCombo1->currentText();
    // With no search text there is nothing to clear.
    if (text.isEmpty())
        return;
    const DatasetModel &model = dbGridProjects->datasetModel();
    const QString title = row >= 0 ? model.value(row, QStringLiteral("LongName")).toString() : QString();
    if (!title.startsWith(text, Qt::CaseInsensitive)) {
        // Blocked so clearing the text does not count as an edit of the search.
        const QSignalBlocker block(wwDBLookupCombo1);
        wwDBLookupCombo1->setEditText(QString());
    }
}

QString TOpenProjectFrm::sortOrder()
{
    const QStringList tokens = gridsort::tokenizeSQL(qryProjects().SQL());
    // The index of ORDER in the tokens; the column names start two tokens later, after BY.
    const int orderBy = gridsort::findOrderBy(tokens);
    if (orderBy < 0)
        return QString();
    const DatasetModel &model = dbGridProjects->datasetModel();
    QStringList items;
    for (int i = orderBy + 2; i < tokens.size(); ++i) {
        const QString field = tokens.at(i).trimmed();
        if (field == QLatin1String(","))
            continue;
        bool listed = false;
        for (int c = 0; c < model.columnCount(); ++c)
            listed = listed || model.columnFieldName(c).compare(field, Qt::CaseInsensitive) == 0;
        // The first token that is not a grid column ends the list, so anything after the sort
        // columns is not taken.
        if (!listed)
            break;
        bool ascending = true;
        // A column with no direction counts as ascending. Example: LongName DESC , ShortName gives
        // "LONGNAME DESC, SHORTNAME ASC".
        if (i + 1 < tokens.size()) {
            const QString direction = tokens.at(i + 1).trimmed().toUpper();
            if (direction == QLatin1String("DESC") || direction == QLatin1String("DESCENDING")) {
                ascending = false;
                // Steps over the direction token, which was used up here.
                ++i;
            } else if (direction == QLatin1String("ASC") || direction == QLatin1String("ASCENDING")) {
                ++i;
            }
        }
        items << field.toUpper() + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    return items.join(QStringLiteral(", "));
}

void TOpenProjectFrm::setSortOrder(const QString &order)
{
    // The text comes from a file anyone can edit: only known column names and a direction
    // make it into the statement.
    const DatasetModel &model = dbGridProjects->datasetModel();
    QList<std::pair<QString, bool>> items;
    for (const QString &item : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Each item must be exactly a name and ASC or DESC; "ASCENDING" and one-word items are
        // skipped.
        const QStringList words = item.simplified().split(QLatin1Char(' '));
        if (words.size() != 2)
            continue;
        const QString direction = words.at(1).toUpper();
        if (direction != QLatin1String("ASC") && direction != QLatin1String("DESC"))
            continue;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString field = model.columnFieldName(c);
            // Matched in any case, but the grid's own spelling of the field is kept; a repeated
            // column keeps its first direction. Example: "longname desc, bogus asc, LongName ASC"
            // gives only LongName descending.
            if (field.compare(words.at(0), Qt::CaseInsensitive) == 0) {
                bool seen = false;
                for (const auto &known : items)
                    seen = seen || known.first == field;
                if (!seen)
                    items.append({field, direction == QLatin1String("ASC")});
                break;
            }
        }
    }
    if (items.isEmpty())
        return;
    // Each rewrite puts its column in front, so the last item goes in first.
    QStringList sql = qryProjects().SQL();
    // rewriteOrderBy puts its column first, so going from the last item back leaves the first item
    // first.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        sql = QStringList{gridsort::rewriteOrderBy(sql, it->first, it->second)};
    // A closed list only gets the new statement; an open one is read again and shown.
    const bool wasOpen = qryProjects().Active();
    qryProjects().setSQL(sql);
    if (wasOpen) {
        qryProjects().Open();
        dbGridProjects->refresh();
    }
    // The arrow goes on the first column, so the next click on that title reverses its direction.
    dbGridProjects->showSortedColumn(items.first().first, items.first().second);
}

QList<int> TOpenProjectFrm::columnWidths() const
{
    QList<int> widths;
    const int count = dbGridProjects->horizontalHeader()->count();
    // Every column except the last, which stretches to fill the width.
    for (int c = 0; c + 1 < count; ++c)
        widths.append(dbGridProjects->columnWidth(c));
    return widths;
}

void TOpenProjectFrm::setColumnWidths(const QList<int> &widths)
{
    const int count = dbGridProjects->horizontalHeader()->count();
    // Accepted only with one width for each column but the last, each from 16 to 4000; otherwise
    // nothing changes, not even the stored widths. Three columns need two widths.
    if (widths.size() != count - 1)
        return;
    for (int width : widths) {
        if (width < 16 || width > 4000)
            return;
    }
    m_columnWidths = widths;
    for (int c = 0; c < widths.size(); ++c)
        dbGridProjects->setColumnWidth(c, widths.at(c));
    // The last column is stretched over the width that the others leave.
    dbGridProjects->fillWidth();
}

void TOpenProjectFrm::lookupActivated(int index)
{
    // The combo's index is the grid row, as fillLookup adds the titles in row order.
    selectRow(index);
}
