/*
 * Runs the sheet that adds or edits a board column. The controls write into members such as
 * `m_type` and `m_wipLimit`, and each change is followed by a fresh look at which rows show and,
 * where it matters, whether Save is enabled. The WIP limit stays as text while it is edited, so an
 * invalid entry can remain on screen with its message. Saving checks everything once more, builds
 * a `Column` from the members, hands it to the callback and closes the sheet; cancelling closes it
 * without the callback.
 */
#include "ui/editors/ColumnEditView.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "platform/IconMap.h"
#include "platform/Scheduler.h"
#include "ui/common/FocusTrap.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString columnModeCaption = QStringLiteral("Set WIP limit for entire column (across all swimlanes)");
const QString swimlaneModeCaption = QStringLiteral("Set individual WIP limits for each swimlane");

// Qt reports the main Return key and the keypad's Enter as different keys.
bool isReturn(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
}  // namespace

std::optional<qint64> ColumnEditView::parseWholeNumber(const QString& text) {
    // toLongLong alone would accept surrounding blanks.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    // A sign is allowed but needs digits after it: "+7" passes, while "+", "7.5" and " 7" do not.
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The pattern sets no length, so twenty nines match it but overflow 64 bits and end here.
    if (!ok) return std::nullopt;
    return value;
}

bool ColumnEditView::isValidWipLimitText(const QString& text) {
    // Empty text is valid and means no limit. Otherwise "1" is the smallest entry accepted, and
    // "0" and "-3" are refused. There is no upper bound here: "250" may be typed although the
    // stepper stops at 100.
    if (text.isEmpty()) return true;
    const std::optional<qint64> value = parseWholeNumber(text);
    return value && *value >= 1;
}

ColumnEditView::ColumnEditView(BoardState& board, const Column& column, bool isNewColumn, SaveCallback onSave,
                               QWidget* parent)
    : EditorForm(column.name, column.colorHex,
                 {QStringLiteral("ColumnEditView"), isNewColumn ? tr("Add Column") : tr("Edit Column"), sheetSize},
                 parent),
      m_board(board),
      m_column(column),
      m_type(column.type),
      m_wipLimit(column.wipLimit ? QString::number(*column.wipLimit) : QString()),
      m_wipLimitType(column.wipLimitType),
      m_isNewColumn(isNewColumn),
      m_onSave(std::move(onSave)) {
    // The form comes first, because the calls after it show, hide and enable the widgets it
    // creates.
    buildForm();
    validateWIPLimit(m_wipLimit);
    updateVisibility();
    updateSaveEnabled();
    // The sheet filters its own events too: `eventFilter` acts on its Show and LayoutRequest.
    installEventFilter(this);
    new FocusTrap(this, FocusTarget::button(QStringLiteral("Column settings")), {}, [this] { cancel(); });
}

void ColumnEditView::buildForm() {
    QGridLayout* grid = startForm(QMargins(12, 14, 12, 12), 12);
    addNameRow({QStringLiteral("Column Name"), 180, QString(), QStringLiteral("Column name must be unique and not empty"),
                QString(), QString()});

    // Row 2: type.
    m_typePicker = new QComboBox(this);
    m_typePicker->setObjectName(QStringLiteral("type"));
    m_typePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_typePicker->setAccessibleName(QStringLiteral("Column Type"));
    // Each entry carries its type as item data, so selecting and reading a type do not depend on
    // the order of the list.
    for (ColumnType type : allCases<ColumnType>())
        m_typePicker->addItem(IconMap::shared().icon(ColumnRow::typeSymbol(type), palette().color(QPalette::WindowText)),
                              rawValue(type), int(type));
    m_typePicker->setCurrentIndex(m_typePicker->findData(int(m_type)));
    // The open list leaves room for its check marks too: no type is cut short.
    QAbstractItemView* typeList = m_typePicker->view();
    typeList->setMinimumWidth(typeList->sizeHintForColumn(0) + 2 * typeList->frameWidth() + 8);
    QLabel* typeLabel = rowLabel(QStringLiteral("Column Type:"));
    typeLabel->setBuddy(m_typePicker);
    grid->addWidget(typeLabel, 1, 0);
    grid->addWidget(m_typePicker, 1, 1, Qt::AlignLeft);

    // Row 3: WIP limit text and stepper.
    auto* wipCell = new QWidget(this);
    auto* wipBox = new QHBoxLayout(wipCell);
    wipBox->setContentsMargins(0, 0, 0, 0);
    wipBox->setSpacing(4);
    m_wipField = new QLineEdit(m_wipLimit, wipCell);
    m_wipField->setObjectName(QStringLiteral("wipLimit"));
    m_wipField->setAlignment(Qt::AlignRight);
    m_wipField->setFixedWidth(50);
    m_wipField->setAccessibleName(QStringLiteral("WIP Limit"));
    m_wipField->setAccessibleDescription(QStringLiteral("Up and Down arrows step the limit"));
    auto stepButton = [&](Qt::ArrowType arrow, const QString& name, int delta) {
        auto* b = new QToolButton(wipCell);
        b->setArrowType(arrow);
        b->setObjectName(name);
        b->setFixedSize(22, 13);
        // Without focus of their own, the arrows leave the keyboard where it was when they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down emits `clicked` repeatedly, one step each time.
        b->setAutoRepeat(true);
        b->setAccessibleName(delta > 0 ? QStringLiteral("Increase WIP limit") : QStringLiteral("Decrease WIP limit"));
        connect(b, &QToolButton::clicked, this, [this, delta] { stepWipLimit(delta); });
        return b;
    };
    auto* stepper = new QWidget(wipCell);
    auto* stepperBox = new QVBoxLayout(stepper);
    stepperBox->setContentsMargins(0, 0, 0, 0);
    stepperBox->setSpacing(0);
    m_stepUp = stepButton(Qt::UpArrow, QStringLiteral("stepUp"), 1);
    m_stepDown = stepButton(Qt::DownArrow, QStringLiteral("stepDown"), -1);
    stepperBox->addWidget(m_stepUp);
    stepperBox->addWidget(m_stepDown);
    wipBox->addWidget(m_wipField);
    wipBox->addWidget(stepper);
    wipBox->addStretch();
    QLabel* wipLabel = rowLabel(QStringLiteral("WIP Limit:"));
    wipLabel->setBuddy(m_wipField);
    grid->addWidget(wipLabel, 2, 0);
    grid->addWidget(wipCell, 2, 1);
    // Label and cell are kept together so that `updateVisibility` can hide the whole row for a
    // completed column.
    m_wipRow = {wipLabel, wipCell};

    // Row 4: the WIP message.
    m_wipMessage =
        message(QStringLiteral("WIP Limit must be a positive whole number."), QStringLiteral("wipMessage"), this);
    grid->addWidget(m_wipMessage, 3, 1);

    // Row 5: the limit's scope with its caption.
    auto* modeCell = new QWidget(this);
    auto* modeBox = new QVBoxLayout(modeCell);
    modeBox->setContentsMargins(0, 0, 0, 0);
    modeBox->setSpacing(8);
    QStringList modes;
    for (WIPLimitType mode : allCases<WIPLimitType>()) modes.append(rawValue(mode));
    // The enum's value serves as the segment's index here, while the change handler below looks
    // the index up in `allCases`. The two agree only as long as the enum's values follow that
    // order.
    m_modePicker = new SegmentedPicker(modes, int(m_wipLimitType), modeCell);
    m_modePicker->setObjectName(QStringLiteral("wipLimitType"));
    m_modePicker->setAccessibleName(QStringLiteral("WIP Limit Mode"));
    m_modeCaption = EditorStyle::label({}, modeCell);
    m_modeCaption->setObjectName(QStringLiteral("modeCaption"));
    m_modeCaption->setFont(EditorStyle::caption(font()));
    m_modeCaption->setWordWrap(true);
    modeBox->addWidget(m_modePicker, 0, Qt::AlignLeft);
    modeBox->addWidget(m_modeCaption);
    QLabel* modeLabel = rowLabel(QStringLiteral("WIP Limit Mode:"));
    grid->addWidget(modeLabel, 4, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(modeCell, 4, 1);
    m_modeRow = {modeLabel, modeCell};

    // Row 6: colour.
    addColorRow(5, QStringLiteral("Color"), QString(), false);
    EditorAccessibility::addAction(m_colorWell, QStringLiteral("Move to buttons"), [this] { focusField(Field::cancel); });

    m_outer->addStretch(1);
    addButtons(true);
    EditorAccessibility::addAction(m_cancel, QStringLiteral("Move to Save"), [this] { focusField(Field::save); });
    EditorAccessibility::addAction(m_save, QStringLiteral("Move to Name"), [this] { focusField(Field::name); });

    // Each call links one pair, so the chain has to be built from the first field to the last.
    setTabOrder(m_nameField, m_typePicker);
    setTabOrder(m_typePicker, m_wipField);
    setTabOrder(m_wipField, m_modePicker);
    setTabOrder(m_modePicker, m_colorWell);
    setTabOrder(m_colorWell, m_cancel);
    setTabOrder(m_cancel, m_save);

    applyColours();

    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { focusField(Field::type); });
    // `activated` fires only for the user's own choice, so the `setCurrentIndex` in `setType` does
    // not come back through here.
    connect(m_typePicker, &QComboBox::activated, this, [this](int index) {
        setType(ColumnType(m_typePicker->itemData(index).toInt()));
    });
    // `textEdited` is not emitted for `setText`; code that changes the field must update
    // `m_wipLimit` and validate it itself, as `stepWipLimit` does.
    connect(m_wipField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_wipLimit = text;
        validateWIPLimit(text);
    });
    connect(m_wipField, &QLineEdit::returnPressed, this, [this] {
        validateWIPLimit(m_wipLimit);
        focusField(Field::wipLimitType);
    });
    connect(m_modePicker, &SegmentedPicker::currentIndexChanged, this, [this](int index) {
        // An index outside the list falls back to `swimlane`.
        m_wipLimitType = allCases<WIPLimitType>().value(index, WIPLimitType::swimlane);
        updateVisibility();
    });
    connect(m_cancel, &QPushButton::clicked, this, &ColumnEditView::cancel);
    connect(m_save, &QPushButton::clicked, this, &ColumnEditView::saveColumn);
    m_wipField->installEventFilter(this);
    m_modePicker->installEventFilter(this);
}

void ColumnEditView::applyColours() {
    EditorForm::applyColours();
    // Copied after the base class has run, so the WIP message takes the name message's palette as
    // that pass leaves it.
    m_wipMessage->setPalette(m_nameMessage->palette());
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, EditorStyle::secondaryText(palette()));
    m_modeCaption->setPalette(secondary);
}

bool ColumnEditView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Show) {
        QPointer<ColumnEditView> self(this);
        // Focus goes to the name only after a delay, by which time the sheet may be hidden or
        // deleted; hence both checks.
        Scheduler::shared().schedule(100, this, [self] {
            if (self && self->isVisible()) self->focusField(Field::name);
        });
    } else if (watched == m_wipField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepWipLimit(key == Qt::Key_Up ? 1 : -1);
            // The key is used up here and does not reach the line edit.
            return true;
        }
    } else if (watched == m_modePicker && isReturn(event)) {
        // Return moves on to the colour, as it moves on from the name and limit fields.
        focusField(Field::color);
        return true;
    } else if (watched == this && event->type() == QEvent::LayoutRequest) {
        // A check's message adds a line: the sheet grows to hold every row
        // (never smaller than its usual size) rather than squeezing them.
        QSize fitting = sheetSize.expandedTo(layout()->totalMinimumSize());
        // The wrapped messages and caption need their height at this width.
        if (layout()->hasHeightForWidth())
            fitting.setHeight(qMax(fitting.height(), layout()->totalHeightForWidth(fitting.width())));
        // The size is worked out afresh from `sheetSize`, so the sheet also shrinks back when a
        // message goes. An unchanged size is left alone, so that a layout request caused by the
        // resize does not start another.
        if (fitting != size()) setFixedSize(fitting);
    }
    return EditorForm::eventFilter(watched, event);
}

void ColumnEditView::validateName() {
    m_isNameValid = isFreeName(m_board.columnManager().columns(), m_column.id);
    updateVisibility();
    updateSaveEnabled();
}

void ColumnEditView::validateWIPLimit(const QString& newValue) {
    m_isWIPLimitValid = isValidWipLimitText(newValue);
    // Before the message exists, only the result is stored.
    if (m_wipMessage) {
        updateVisibility();
        updateSaveEnabled();
    }
}

bool ColumnEditView::canSave() const {
    // A completed column has no limit to check: "abc" left in the hidden field blocks Save for the
    // other types but not for this one.
    return m_isNameValid && !m_name.isEmpty() && (m_type == ColumnType::completed || m_isWIPLimitValid);
}

void ColumnEditView::updateSaveEnabled() {
    if (m_save) m_save->setEnabled(canSave());
}

void ColumnEditView::updateVisibility() {
    const bool limited = m_type != ColumnType::completed;
    m_nameMessage->setVisible(!m_isNameValid);
    for (QWidget* w : m_wipRow) w->setVisible(limited);
    for (QWidget* w : m_modeRow) w->setVisible(limited);
    // An invalid limit stays recorded while its row is hidden, and its message returns with the
    // row when the type changes back.
    m_wipMessage->setVisible(limited && !m_isWIPLimitValid);
    m_modeCaption->setText(m_wipLimitType == WIPLimitType::column ? columnModeCaption : swimlaneModeCaption);
}

void ColumnEditView::setType(ColumnType type) {
    // Choosing the type already set leaves the focus where it is.
    if (type == m_type) return;
    m_type = type;
    m_typePicker->setCurrentIndex(m_typePicker->findData(int(type)));
    updateVisibility();
    updateSaveEnabled();
    // The limit's field is hidden for a completed column, so the focus skips to the colour.
    focusField(type == ColumnType::completed ? Field::color : Field::wipLimit);
}

qint64 ColumnEditView::stepperValue() const {
    const std::optional<qint64> value = parseWholeNumber(m_wipLimit);
    // Empty or unreadable text counts as 1, so a step up from an empty field gives 2 and a step
    // down gives 1.
    return value ? *value : 1;
}

void ColumnEditView::stepWipLimit(int delta) {
    // The stepper's range is 1 to 100; only a step writes the text.
    const qint64 value = stepperValue();
    // The inner clamp brings typed values into range before the step: "250" becomes 100, so down
    // gives 99 and up stays at 100. It also keeps the addition from overflowing on a huge number.
    const qint64 next = std::clamp<qint64>(std::clamp<qint64>(value, 1, 100) + delta, 1, 100);
    m_wipLimit = QString::number(next);
    m_wipField->setText(m_wipLimit);
    validateWIPLimit(m_wipLimit);
}

QWidget* ColumnEditView::control(Field field) const {
    switch (field) {
    case Field::name: return m_nameField;
    case Field::type: return m_typePicker;
    case Field::wipLimit: return m_wipField;
    case Field::wipLimitType: return m_modePicker;
    case Field::color: return m_colorWell;
    case Field::cancel: return m_cancel;
    case Field::save: return m_save;
    }
    return nullptr;
}

void ColumnEditView::focusField(Field field) {
    if (QWidget* w = control(field)) w->setFocus(Qt::OtherFocusReason);
}

Column ColumnEditView::createColumn() const {
    // Starting from the original column carries over whatever the form does not edit.
    Column column = m_column;
    column.name = m_name;
    column.type = m_type;
    // The old limit is dropped first, so a completed type or an emptied field saves the column
    // without one.
    column.wipLimit.reset();
    if (m_type != ColumnType::completed && !m_wipLimit.isEmpty() && m_isWIPLimitValid)
        column.wipLimit = parseWholeNumber(m_wipLimit);
    column.wipLimitType = m_wipLimitType;
    column.colorHex = m_colorHex;
    // The stable id lets stored places find the column after an edit; a new
    // column has none.
    if (m_isNewColumn) column.stableId.reset();
    return column;
}

void ColumnEditView::saveColumn() {
    if (m_saved) return;
    // The board's columns may have changed since the name was last checked.
    validateName();
    if (m_type != ColumnType::completed) validateWIPLimit(m_wipLimit);
    // Returning here keeps the sheet open with its messages showing.
    if (!m_isNameValid || !(m_type == ColumnType::completed || m_isWIPLimitValid)) return;
    // Set before the callback runs, so a second click cannot save the column twice.
    m_saved = true;
    announce(QStringLiteral("Column saved"));
    const Column column = createColumn();
    if (m_onSave) m_onSave(column);
    accept();
}

void ColumnEditView::cancel() {
    announce(QStringLiteral("Column edit dialog canceled"));
    reject();
}
