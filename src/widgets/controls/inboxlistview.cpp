/*
 * A QTreeView over a QFileSystemModel that shows only the XML files of one folder. setFolder
 * points the model and root index at that folder, or disables the view when it is not a directory.
 * Every later action checks m_folder again and reads the files through selectedFiles. Opening goes
 * through the replaceable openFile callback, and deleting and copying ask in message boxes. A drop
 * is accepted when at least one local file outside the folder is in it, and the dropped files are
 * copied in.
 */
#include "widgets/controls/inboxlistview.h"

#include "widgets/controls/desktopopen.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

TInboxListView::TInboxListView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new QFileSystemModel(this))
{
    // Only files: no subfolders, no dot entries.
    m_model->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_model->setNameFilters({QStringLiteral("*.xml")});
    // Other files are left out of the list, not shown greyed.
    m_model->setNameFilterDisables(false);
    // Writable, so the in-place rename started by renameCurrent renames the file on disk.
    m_model->setReadOnly(false);

    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(false);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rename starts with the edit key or a click on an already selected row; activation is left to
    // opening.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Files dragged out are offered as copies by default.
    setDefaultDropAction(Qt::CopyAction);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // The name column starts 320 pixels wide; the last column takes the remaining width.
    header()->resizeSection(0, 320);
    header()->setStretchLastSection(true);

    // The default opener uses the file's own folder as working folder; assigning an empty function
    // turns opening off.
    openFile = [this](const QString &path) { OpenWithDesktop(window(), path, QFileInfo(path).absolutePath()); };
    // Activation opens every selected file, not only the activated row.
    connect(this, &QAbstractItemView::activated, this, [this] { openSelected(); });
}

void TInboxListView::setFolder(const QString &folder)
{
    m_folder = folder;
    // m_folder keeps even a missing path, so folder() returns it; the model root is emptied and
    // the view disabled until a valid folder is set.
    if (!QFileInfo(folder).isDir()) {
        setRootIndex(QModelIndex());
        m_model->setRootPath(QString());
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // setRootPath starts watching the folder and returns its index, which becomes the shown root.
    setRootIndex(m_model->setRootPath(folder));
}

QStringList TInboxListView::selectedFiles() const
{
    QStringList files;
    // One index per selected row, so a row selected across columns gives its file once.
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows)
        files << m_model->filePath(index);
    // Sorted by path, so opening and the delete messages follow a fixed order whatever column the
    // view is sorted by.
    files.sort();
    return files;
}

void TInboxListView::openSelected()
{
    // An empty openFile makes opening a no-op.
    if (!openFile)
        return;
    for (const QString &file : selectedFiles())
        openFile(file);
}

void TInboxListView::renameCurrent()
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        edit(current.siblingAtColumn(0));
}

bool TInboxListView::deleteSelected()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return false;
    // One file is named; several are counted, e.g. three give "Delete these 3 files?".
    const QString question = files.size() == 1
        ? tr("Delete the file \"%1\"?").arg(QFileInfo(files.first()).fileName())
        : tr("Delete these %1 files?").arg(files.size());
    // No is the default button, so Enter alone does not delete.
    if (QMessageBox::question(this, tr("Delete"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    bool deletedAny = false;
    QStringList failed;
    // Every file is tried even after a failure; the failed ones are listed together in one warning
    // with native separators.
    for (const QString &file : files) {
        if (QFile::remove(file))
            deletedAny = true;
        else
            failed << QDir::toNativeSeparators(file);
    }
    if (!failed.isEmpty())
        QMessageBox::warning(this, tr("Delete"),
                             tr("Unable to Delete:") + QLatin1Char('\n') + failed.join(QLatin1Char('\n')));
    // True when at least one file went, even if others failed.
    return deletedAny;
}

int TInboxListView::copyIntoFolder(const QStringList &paths)
{
    // While the folder is missing nothing is copied and 0 is returned.
    if (!QFileInfo(m_folder).isDir())
        return 0;
    const QDir target(m_folder);
    int copied = 0;
    for (const QString &path : paths) {
        const QFileInfo source(path);
        // Folders and paths that no longer exist are skipped without a message.
        if (!source.isFile())
            continue;
        const QString destination = target.filePath(source.fileName());
        // A file already in the inbox is its own destination; skipping it keeps the replace step
        // below from deleting the source.
        if (QFileInfo(destination) == source)
            continue;
        if (QFileInfo::exists(destination)) {
            const auto answer = QMessageBox::question(
                this, tr("Copy"),
                tr("The file \"%1\" is already in the inbox. Replace it?").arg(source.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            // QFile::copy does not overwrite, so the old file must be removed first; a declined
            // question or a failed removal skips this file.
            if (answer != QMessageBox::Yes || !QFile::remove(destination))
                continue;
        }
        if (QFile::copy(path, destination))
            ++copied;
    }
    // Files actually copied, e.g. three dropped with one replacement declined give 2.
    return copied;
}

void TInboxListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // Right-clicking an unselected row makes it current, so the menu acts on that row;
    // right-clicking inside the selection keeps the whole selection.
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), index.parent()))
        setCurrentIndex(index);
    const bool hasSelection = !selectedFiles().isEmpty();

    QMenu menu(this);
    QAction *open = menu.addAction(tr("&Open"), this, &TInboxListView::openSelected);
    QAction *rename = menu.addAction(tr("Re&name"), this, &TInboxListView::renameCurrent);
    menu.addSeparator();
    QAction *remove = menu.addAction(tr("&Delete"), this, [this] { deleteSelected(); });
    menu.addSeparator();
    // Stays enabled without a selection; does nothing when openFile is empty or the folder is
    // missing.
    menu.addAction(tr("Open &Folder"), this, [this] {
        if (openFile && QFileInfo(m_folder).isDir())
            openFile(m_folder);
    });
    open->setEnabled(hasSelection);
    rename->setEnabled(hasSelection);
    remove->setEnabled(hasSelection);
    menu.exec(event->globalPos());
}

void TInboxListView::keyPressEvent(QKeyEvent *event)
{
    // While a name is being edited, Delete goes to the editor instead of deleting files.
    if (event->key() == Qt::Key_Delete && state() != EditingState) {
        deleteSelected();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool TInboxListView::acceptsDrop(const QMimeData *mime) const
{
    if (!mime || !mime->hasUrls() || !QFileInfo(m_folder).isDir())
        return false;
    const QList<QUrl> urls = mime->urls();
    // One acceptable URL is enough to accept the whole drop.
    return std::any_of(urls.begin(), urls.end(), [this](const QUrl &url) {
        const QFileInfo info(url.toLocalFile());
        // Files whose folder is the inbox itself are refused, so dragging inbox files back onto
        // the view does nothing.
        return url.isLocalFile() && info.isFile() && info.absolutePath() != QFileInfo(m_folder).absoluteFilePath();
    });
}

void TInboxListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData())) {
        // Always a copy, whatever action the drag source proposed.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TInboxListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TInboxListView::dropEvent(QDropEvent *event)
{
    // Checked again on the drop, since the folder may have gone since the drag entered.
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    // Every local URL is passed on, inbox files included; copyIntoFolder skips those whose
    // destination is themselves.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->setDropAction(Qt::CopyAction);
    // The drop is accepted before the copy and its replace questions run.
    event->accept();
    copyIntoFolder(paths);
}
