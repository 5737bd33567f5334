/*
 * Builds the card area and keeps its visible parts in step with one model. Both setTasks() forms
 * end in the one that takes ages, which fills the model, picks the grid or the empty page from the
 * row count and then refreshes the texts. Selection changes on the board reach the model by
 * signal, and the model asks back through a predicate whether a card is selected.
 */
#include "ui/optimize/TaskAgeCardGrid.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/RoundedBackdrop.h"
#include "ui/common/ScreenStates.h"
#include "ui/optimize/AgeCardGridView.h"
#include "ui/optimize/AgeCardModel.h"
#include "ui/optimize/AgeStyle.h"
#include "ui/optimize/AgeZoneKey.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

TaskAgeCardGrid::TaskAgeCardGrid(BoardState& board, const QList<WorkItemPtr>& tasks, QWidget* parent)
    : CardFrame(Shadow{0.1, 2, 1}, parent), m_board(board), m_model(new AgeCardModel(this)) {
    setObjectName(QStringLiteral("taskAgeCardGrid"));
    // The view is built further down and needs the model first, so the predicate has to cope with
    // a null m_view. A card counts as selected when it is the view's own choice or part of the
    // board's selection.
    m_model->setSelectedPredicate([this](const QString& id) {
        const auto& own = m_view ? m_view->selectedTaskId() : std::nullopt;
        return (own && *own == id) || m_board.selectionManager().isTaskSelected(id);
    });

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->setContentsMargins(16, 16, 16, 16);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("tasksByAgeHeader"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 8, 0, 0);
    header->addWidget(AnalyticsStyle::label(tr("Tasks by Age"), AnalyticsStyle::TextStyle::headline, m_header));
    header->addStretch(1);
    m_count = AnalyticsStyle::label(QString(), AnalyticsStyle::TextStyle::caption, m_header, true);
    m_count->setObjectName(QStringLiteral("tasksByAgeCount"));
    header->addWidget(m_count);
    AccessibleElement::install(m_header, QAccessible::StaticText, true);
    // A plain widget takes no focus by default; this puts the header, with the name updateCount()
    // gives it, in the Tab order.
    m_header->setFocusPolicy(Qt::TabFocus);
    column->addWidget(m_header);

    m_body = new QStackedWidget(this);
    // The grid's scroll area sits in a lighter well behind the cards.
    auto* well = new RoundedBackdrop({QPalette::Window, 0.5, 8}, m_body);
    auto* wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new AgeCardGridView(board, *m_model, well);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QString());
    wellLayout->addWidget(m_view);
    well->setFixedHeight(400);
    // The order of adding matters: setTasks() switches by index, 0 for the well and 1 for the
    // empty page.
    m_body->addWidget(well);

    m_empty = ScreenStates::statePage(
        m_body, QStringLiteral("ageGridEmptyState"), 16,
        {ScreenStates::symbol(QStringLiteral("tray"), 40, m_body),
         AnalyticsStyle::label(tr("No tasks to display"), AnalyticsStyle::TextStyle::headline, m_body, true)});
    m_body->addWidget(m_empty);
    column->addWidget(m_body);

    m_sizeKey = new QWidget(this);
    m_sizeKey->setObjectName(QStringLiteral("ageSizeKey"));
    auto* key = new QHBoxLayout(m_sizeKey);
    key->setContentsMargins(0, 8, 0, 8);
    key->setSpacing(16);
    key->addWidget(AnalyticsStyle::label(tr("Size key:"), AnalyticsStyle::TextStyle::caption, m_sizeKey, true));
    AgeZoneKey::build(key, m_sizeKey, 12, 4);
    key->addStretch(1);
    column->addWidget(m_sizeKey);

    connect(&m_board, &BoardState::selectionVersionChanged, m_model, &AgeCardModel::selectionChanged);
    // Comes last because it uses the body, the header, the count label and the view.
    setTasks(tasks);
}

void TaskAgeCardGrid::setTasks(const QList<WorkItemPtr>& tasks) {
    setTasks(tasks, TaskAgeAnalyzer::agesOf(tasks));
}

void TaskAgeCardGrid::setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages) {
    m_model->setTasks(tasks, ages);
    const bool empty = m_model->rowCount() == 0;
    m_body->setCurrentIndex(empty ? 1 : 0);
    // A stacked widget asks for the room of its largest page, here the 400 pixel well, so the
    // shorter empty page needs its height set by hand.
    m_body->setFixedHeight(empty ? 300 : 400);
    updateCount();
}

QStringList TaskAgeCardGrid::shownTaskIds() const { return m_model->taskIds(); }

void TaskAgeCardGrid::updateCount() {
    const int n = m_model->rowCount();
    const QString count = QString::number(n);
    const QString noun = n == 1 ? tr("task") : tr("tasks");
    m_count->setText(tr("%1 %2, sized by age").arg(count, noun));
    m_header->setAccessibleName(tr("Tasks by Age: %1 %2").arg(count, noun));
    m_view->setAccessibleName(tr("Tasks by age grid, %1 tasks").arg(count));
}

void TaskAgeCardGrid::showEvent(QShowEvent* event) {
    CardFrame::showEvent(event);
    // Coming on screen with nothing selected anywhere picks the first card;
    // focus is left where the user has it.
    if (!event->spontaneous() && m_model->rowCount() > 0) m_view->selectFirstIfNothingSelected();
}

