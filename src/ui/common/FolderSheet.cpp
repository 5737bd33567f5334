/*
 * Builds a dialog around a stack of pages and switches between them as the folder load ends. The
 * constructor adds the loading, error and empty pages; a derived sheet then hands over its own
 * page with setContent() and calls loadFolders(). The outcome comes back through one of two
 * callbacks, and showFolders() decides between the content and the empty page. Each outcome clears
 * m_isLoading and picks the page before loadingFinished() goes out, so a listener sees the final
 * state.
 */
#include "ui/common/FolderSheet.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/FolderListLoad.h"
#include "core/services/Preferences.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/ScreenStates.h"
#include "ui/common/SunkenDivider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using AnalyticsStyle::TextStyle;

namespace {
// The state pages keep their texts clear of the sheet's edges.
QWidget* folderPage(QWidget* parent, const QString& name, const QList<QWidget*>& parts) {
    QWidget* page = ScreenStates::statePage(parent, name, 8, parts);
    page->layout()->setContentsMargins(32, 16, 32, 16);
    return page;
}
}  // namespace

FolderSheet::FolderSheet(const QString& title, FolderLoader loader, QString failurePrefix, QWidget* parent)
    : QDialog(parent), m_loader(std::move(loader)), m_failurePrefix(std::move(failurePrefix)) {
    setWindowTitle(title);
    // Must be noted before the next line fills in the default loader; after that the two cases
    // look the same.
    m_asksManager = !m_loader;
    if (!m_loader) m_loader = [] { return AppleScriptManager::shared().fetchAvailableFolders(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    QLabel* heading = AnalyticsStyle::label(title, TextStyle::headline, this);
    heading->setObjectName(QStringLiteral("title"));
    header->addWidget(heading);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    // Push buttons in a QDialog are auto-default, so Return pressed in the content could otherwise
    // trigger Done and close the sheet.
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    layout->addWidget(sunkenDivider(this));
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    auto* spinner = new BusySpinner(24, this);
    spinner->setAccessibleName(QStringLiteral("Loading folders..."));
    // Pages must be added in the order of the Page enum, as its values serve as stack indexes:
    // loading 0, error 1, empty 2. The first page added is the one a stack shows, which matches
    // m_isLoading starting as true.
    m_stack->addWidget(folderPage(
        m_stack, QStringLiteral("loading"),
        {spinner, AnalyticsStyle::label(QStringLiteral("Loading folders..."), TextStyle::subheadline, this, true)}));

    const auto primary = [](const QPalette& palette) { return palette.color(QPalette::WindowText); };
    m_errorText = AnalyticsStyle::label({}, TextStyle::body, this, true);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_stack->addWidget(folderPage(
        m_stack, QStringLiteral("error"),
        {ScreenStates::symbol(QStringLiteral("exclamationmark.triangle"), 40, this, primary), m_errorText}));

    m_emptyTitle = AnalyticsStyle::label(QStringLiteral("No folders found"), TextStyle::headline, this);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setContentsMargins(0, 8, 0, 0);
    m_emptyText = AnalyticsStyle::label(QStringLiteral("Your OmniFocus database doesn't contain any folders."),
                                        TextStyle::subheadline, this, true);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setWordWrap(true);
    m_stack->addWidget(folderPage(
        m_stack, QStringLiteral("empty"),
        {ScreenStates::symbol(QStringLiteral("folder.badge.questionmark"), 40, this), m_emptyTitle, m_emptyText}));
}

// Call it once, after this constructor has added its three pages, so that the content lands at
// index 3, which is Page::content. A second page would get index 4, which no Page value names.
void FolderSheet::setContent(QWidget* content) { m_stack->addWidget(content); }

FolderSheet::Page FolderSheet::currentPage() const { return Page(m_stack->currentIndex()); }

void FolderSheet::showPage(Page page) { m_stack->setCurrentIndex(int(page)); }

void FolderSheet::loadFolders() {
    // With the source switched off nothing is asked of OmniFocus: the sheet
    // says so rather than that its database holds no folders.
    if (m_asksManager && !Preferences::isOmniFocusEnabled.value()) {
        m_emptyTitle->setText(QStringLiteral("OmniFocus is switched off"));
        m_emptyText->setText(QStringLiteral("Brevant reads no folders while OmniFocus is switched off. Switch it on in "
                                            "Settings \u2192 Task Managers to see its folders here."));
        m_isLoading = false;
        showPage(Page::empty);
        // Emitted before loadFolders() returns, so a listener has to be connected before the call.
        emit loadingFinished();
        return;
    }
    FolderListLoad::start(
        this, m_loader,
        [this](const QList<FolderInfo>& folders) {
            m_isLoading = false;
            // The derived sheet fills its page first, and only then is a page chosen, so the
            // content does not appear half built.
            showPage(showFolders(folders) ? Page::content : Page::empty);
            emit loadingFinished();
        },
        [this](const QString& message) {
            // The two parts are joined with nothing between them, so the prefix has to bring its
            // own space: "Failed: " and "timeout" give "Failed: timeout".
            m_errorMessage = m_failurePrefix + message;
            m_errorText->setText(*m_errorMessage);
            m_isLoading = false;
            showPage(Page::error);
            emit loadingFinished();
        });
}
