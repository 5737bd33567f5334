/*
 * Keeps a suggestion list, shown in a window of its own, in step with a line edit that holds the
 * keyboard focus. Text and focus changes lead to updatePanel(), which filters the suggestions,
 * fills the model and shows or hides the panel. An event filter on the edit turns keys into row
 * moves, a choice or a dismissal; the same filter on the enclosing window keeps the panel in
 * place. textEdited goes out for the user's typing and choices, not for setText().
 */
#include "ui/quickentry/AutocompleteTextField.h"

#include "core/quickentry/AutocompleteMatcher.h"
#include "platform/Announcer.h"
#include "ui/common/BusySpinner.h"
#include "ui/quickentry/SuggestionDelegate.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

AutocompleteTextField::AutocompleteTextField(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setClearButtonEnabled(false);
    row->addWidget(m_edit, 1);
    m_spinner = new BusySpinner(14, this);
    m_spinner->setAccessibleName(QStringLiteral("Loading suggestions"));
    m_spinner->hide();
    row->addWidget(m_spinner);

    // A window of its own so the list can reach past the form's edge; it never
    // takes the focus, which stays in the field while the list is open.
    m_panel = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setBackgroundRole(QPalette::Base);
    m_panel->setAutoFillBackground(true);
    m_panel->setObjectName(QStringLiteral("suggestionPanel"));
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    // The list's height follows its rows, below the scroll area's own minimum.
    panelLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_model = new QStringListModel(this);
    m_list = new QListView(m_panel);
    m_list->setModel(m_model);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate gets a callback rather than a copy, so each call reads the text as it is at
    // that moment.
    m_list->setItemDelegate(new SuggestionDelegate([this] { return m_edit->text(); }, m_list));
    m_list->setAccessibleName(placeholder + QStringLiteral(" suggestions"));
    panelLayout->addWidget(m_list);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { chooseSuggestion(index.data(Qt::DisplayRole).toString()); });

    // QLineEdit sends textChanged for every change, setText() included, but textEdited only for
    // the user's own. The list follows the first, the owner hears the second.
    connect(m_edit, &QLineEdit::textChanged, this, &AutocompleteTextField::textChanged);
    connect(m_edit, &QLineEdit::textEdited, this, &AutocompleteTextField::textEdited);
    m_edit->installEventFilter(this);
}

AutocompleteTextField::~AutocompleteTextField() = default;

QString AutocompleteTextField::text() const { return m_edit->text(); }

void AutocompleteTextField::setText(const QString& text) {
    // QLineEdit::setText() moves the cursor to the end even for equal text, so an owner that
    // writes each edit back would disturb typing in the middle.
    if (m_edit->text() != text) m_edit->setText(text);
}

void AutocompleteTextField::setSuggestions(const QStringList& suggestions) {
    if (m_suggestions == suggestions) return;
    m_suggestions = suggestions;
    // An open list shows the new rows; it opens or closes only at the next event.
    if (isShowingSuggestions()) {
        const QStringList rows = filteredSuggestions();
        if (rows.isEmpty()) {
            showPanel(false);
        } else {
            // This resets the model, which also drops the keyboard's row; the number of rows may
            // differ, so the panel is measured again.
            m_model->setStringList(rows);
            placePanel();
        }
    }
}

void AutocompleteTextField::setLoading(bool loading) {
    m_loading = loading;
    m_spinner->setVisible(loading);
}

QStringList AutocompleteTextField::filteredSuggestions() const {
    return AutocompleteMatcher::filteredSuggestions(m_edit->text(), m_suggestions);
}

bool AutocompleteTextField::isShowingSuggestions() const { return m_panel->isVisible(); }

int AutocompleteTextField::currentRow() const {
    const QModelIndex index = m_list->currentIndex();
    // A view can have a current index that is not selected, so both are checked before a row
    // counts as the keyboard's.
    return index.isValid() && m_list->selectionModel()->isSelected(index) ? index.row() : -1;
}

void AutocompleteTextField::textChanged() { updatePanel(); }

void AutocompleteTextField::updatePanel() {
    const QStringList rows = filteredSuggestions();
    const bool show = m_edit->hasFocus() && !m_suggestions.isEmpty() && !rows.isEmpty();
    // The rows go in before showPanel(), which measures them. A hidden list may keep old rows,
    // since they are replaced here before it opens again.
    if (show) m_model->setStringList(rows);
    showPanel(show);
}

void AutocompleteTextField::showPanel(bool show) {
    if (!show) {
        m_panel->hide();
        return;
    }
    // Every showing starts without a row, so Return keeps the typed text until an arrow key picks
    // one.
    m_list->clearSelection();
    m_list->setCurrentIndex(QModelIndex());
    placePanel();
    m_panel->show();
    m_panel->raise();
    // The rows can be the same while the typed text has changed, and the delegate draws with that
    // text.
    m_list->viewport()->update();
    // Follow the window when it moves while the list is open.
    if (m_watchedWindow != window()) {
        // The field may have moved to another window since the last showing. The QPointer reads
        // null if the old one has been destroyed.
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

void AutocompleteTextField::placePanel() {
    const QMargins frame = m_panel->contentsMargins() + m_panel->layout()->contentsMargins();
    int height = frame.top() + frame.bottom() + 2 * m_list->frameWidth();
    for (int row = 0; row < m_model->rowCount(); ++row) height += m_list->sizeHintForRow(row);
    // Eight rows of 24 pixels would need 192, so the panel stops at 160 and the list scrolls; two
    // such rows take 48 plus the frame.
    height = std::min(height, maximumPanelHeight);
    const QPoint below = m_edit->mapToGlobal(QPoint(0, m_edit->height() + 2));
    m_panel->setGeometry(below.x(), below.y(), m_edit->width(), height);
}

void AutocompleteTextField::dismissSuggestions() {
    // Losing the focus already hides the panel through the event filter; the explicit call covers
    // a field that had no focus.
    m_edit->clearFocus();
    showPanel(false);
}

void AutocompleteTextField::chooseSuggestion(const QString& suggestion) {
    // setText() sends no textEdited, so a choice sends it by hand, and only when the text really
    // changes. It does run updatePanel(), which can show the list again, so the dismissal has to
    // come last.
    if (m_edit->text() != suggestion) {
        m_edit->setText(suggestion);
        emit textEdited(suggestion);
    }
    dismissSuggestions();
}

void AutocompleteTextField::moveCurrentRow(int step) {
    const int count = m_model->rowCount();
    if (count == 0) return;
    // -1 stands for no row. From there Down gives 0; Up from row 0 gives -1 and clears the row;
    // Down on the last of five rows stays at 4.
    const int next = std::clamp(currentRow() + step, -1, count - 1);
    if (next < 0) {
        m_list->clearSelection();
        m_list->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_model->index(next);
    m_list->setCurrentIndex(index);
    m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
    // The focus stays in the field, so the row is spoken.
    Announcer::shared().announce(QStringLiteral("%1, %2 of %3")
                                     .arg(index.data().toString(), QString::number(next + 1), QString::number(count)));
}

bool AutocompleteTextField::eventFilter(QObject* watched, QEvent* event) {
    // The window is only observed: its events go on to it in every case.
    if (watched == m_watchedWindow && watched != m_edit) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            if (isShowingSuggestions()) placePanel();
        } else if (event->type() == QEvent::Hide) {
            showPanel(false);
        }
        return false;
    }
    if (watched != m_edit) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: updatePanel(); break;
    case QEvent::FocusOut: showPanel(false); break;
    case QEvent::Hide: showPanel(false); break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out of the test, so Shift with Return acts like Return alone.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (!plain) break;
        switch (key->key()) {
        case Qt::Key_Down:
            // With the list closed, one press opens it and lands on the first row. If there is
            // nothing to show, the key is left to the line edit.
            if (!isShowingSuggestions()) {
                updatePanel();
                if (!isShowingSuggestions()) return false;
            }
            moveCurrentRow(1);
            return true;
        case Qt::Key_Up:
            if (!isShowingSuggestions()) return false;
            moveCurrentRow(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (isShowingSuggestions() && currentRow() >= 0) {
                chooseSuggestion(m_model->index(currentRow()).data().toString());
            } else {
                dismissSuggestions();
            }
            // Return belongs to the field, never to a button of the form.
            return true;
        case Qt::Key_Escape:
            // With the list closed, Escape passes on, so one press closes the list and the next
            // can reach the form.
            if (!isShowingSuggestions()) return false;
            showPanel(false);
            return true;
        default: break;
        }
        break;
    }
    default: break;
    }
    return false;
}
