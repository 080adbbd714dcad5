#pragma once

#include <QTreeView>

#include <functional>

class QFileSystemModel;

// The inbox folder's XML files in a report view: live, sorted by name, renamed in place, dragged
// out as files, files dropped in are copied into the folder, opened with the desktop's program
// and deleted (after asking) from the context menu or with the Delete key.
class TInboxListView : public QTreeView
{
    Q_OBJECT

public:
    explicit TInboxListView(QWidget *parent = nullptr);

    // Shows the folder; nothing when it does not exist.
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }

    QFileSystemModel *fileModel() const { return m_model; }
    QStringList selectedFiles() const;

    // Opens a file with the desktop's default program; by default RunDocument.
    std::function<void(const QString &path)> openFile;

    void openSelected();
    void renameCurrent();
    // Asks first; true when files were deleted.
    bool deleteSelected();
    // Copies the files into the folder. A file of the same name is replaced only after asking.
    int copyIntoFolder(const QStringList &paths);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsDrop(const QMimeData *mime) const;

    QFileSystemModel *m_model;
    QString m_folder;
};
