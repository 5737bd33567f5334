#pragma once

#include "core/omnifocus/FolderInfo.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

// What the two sheets over the external task manager's folders share: a
// header with the sheet's title and "Done", a divider, and below them one
// page at a time: loading, the load's failure, no folders, or the sheet's
// own content. The folder list comes from the external task manager unless
// the sheet is given a loader; with that source switched off the sheet asks
// nothing and says so.
class FolderSheet : public QDialog {
    Q_OBJECT
public:
    using FolderLoader = std::function<QFuture<QList<FolderInfo>>()>;

    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QLabel* errorLabel() const { return m_errorText; }

signals:
    // The load ended, with the folders or with a failure.
    void loadingFinished();

protected:
    enum class Page { loading, error, empty, content };

    // `failurePrefix` leads the failure's message on the error page.
    FolderSheet(const QString& title, FolderLoader loader, QString failurePrefix, QWidget* parent);

    // The page that shows the folders; the sheet takes it.
    void setContent(QWidget* content);
    // Fetches the folder list; showFolders() or the error page gets the outcome.
    void loadFolders();
    // Puts the loaded folders on the content page; false when there is
    // nothing to show, which shows "No folders found".
    virtual bool showFolders(const QList<FolderInfo>& folders) = 0;
    Page currentPage() const;

private:
    void showPage(Page page);

    FolderLoader m_loader;
    // The folders come from the external task manager, not a given loader.
    bool m_asksManager = false;
    QString m_failurePrefix;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    QStackedWidget* m_stack;
    QLabel* m_errorText;
    QLabel* m_emptyTitle;
    QLabel* m_emptyText;
};
