/*
 * Edits one swim lane in a form and hands the result to the host's callback; it does not write to
 * the board itself. The edited values live in members apart from the lane that was passed in, and
 * createSwimLane() joins the two only on saving. Every change ends in updateState(), which brings
 * message, button and height text in line with those members. The icon comes from a popup picker
 * that writes into m_icon directly. Cancelling just drops the members.
 */
#include "ui/editors/SwimLaneEditView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "platform/IconMap.h"
#include "ui/common/AccessiblePopups.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"
#include "ui/editors/IconPickerView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// One slider position is 50 pixels of height, so position 3 means 150 and position 16 means 800.
constexpr int heightStep = 50;

// The whole number shown for a height: the fraction dropped.
QString wholeHeight(double height) { return QString::number(qint64(std::trunc(height))); }
}  // namespace

// A lane without an icon starts with defaultIcon(), and saving stores that even if the icon was
// not touched. The widgets must be built before updateState(), which writes to them.
SwimLaneEditView::SwimLaneEditView(BoardState& board, const SwimLane& swimLane, bool isNewSwimLane, SaveCallback onSave,
                                   QWidget* parent)
    : EditorForm(swimLane.name, swimLane.colorHex,
                 {QStringLiteral("SwimLaneEditView"), isNewSwimLane ? tr("Add Swimlane") : tr("Edit Swimlane"),
                  QSize(350, 350)},
                 parent),
      m_board(board),
      m_swimLane(swimLane),
      m_icon(swimLane.icon.value_or(defaultIcon())),
      m_height(swimLane.height),
      m_isNewSwimLane(isNewSwimLane),
      m_onSave(std::move(onSave)) {
    buildForm();
    updateState();
}

// The order matters: startForm() supplies the grid the rows go into, and the colours and
// connections at the end need the finished widgets. The numbered rows count from 1, the grid from
// 0, so "Row 2" is grid row 1.
void SwimLaneEditView::buildForm() {
    QGridLayout* grid = startForm(QMargins(16, 16, 16, 12), 20);
    addNameRow({QStringLiteral("Swimlane Name"), 200, QStringLiteral("Enter a unique name for this swimlane"),
                QStringLiteral("Swimlane name must be unique and not empty"), QStringLiteral("Validation error"),
                QStringLiteral("The swimlane name must be unique and not empty")});

    // Row 2: icon preview and "Change Icon".
    auto* iconCell = new QWidget(this);
    auto* iconBox = new QHBoxLayout(iconCell);
    iconBox->setContentsMargins(0, 0, 0, 0);
    iconBox->setSpacing(8);
    m_preview = new QLabel(iconCell);
    m_preview->setObjectName(QStringLiteral("iconPreview"));
    m_preview->setFixedSize(44, 44);
    m_changeIcon = new QToolButton(iconCell);
    m_changeIcon->setObjectName(QStringLiteral("changeIcon"));
    m_changeIcon->setText(QStringLiteral("Change Icon"));
    m_changeIcon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_changeIcon->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    m_changeIcon->setCursor(Qt::PointingHandCursor);
    m_changeIcon->setAccessibleName(QStringLiteral("Change swimlane icon"));
    m_changeIcon->setAccessibleDescription(QStringLiteral("Opens a picker to select a different icon for this swimlane"));
    iconBox->addWidget(m_preview);
    iconBox->addWidget(m_changeIcon);
    iconBox->addStretch(1);
    grid->addWidget(rowLabel(QStringLiteral("Icon:")), 1, 0);
    grid->addWidget(iconCell, 1, 1);

    // Row 3: height. The slider works in steps of 50 from 150 to 800; the
    // height itself changes only when the user moves it.
    auto* heightCell = new QWidget(this);
    auto* heightBox = new QHBoxLayout(heightCell);
    heightBox->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, heightCell);
    EditorAccessibility::install(m_slider, QAccessible::Slider);
    m_slider->setObjectName(QStringLiteral("height"));
    m_slider->setRange(int(SwimLaneManager::minimumHeight) / heightStep, int(SwimLaneManager::maximumHeight) / heightStep);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Rounds to the nearest position for display only. A height of 175 gives 3.5, rounds to 4 and
    // is shown at the 200 mark, while m_height stays 175; a height of 1000 gives 20 and is held at
    // 16.
    m_slider->setValue(std::clamp(int(std::lround(m_height / heightStep)), m_slider->minimum(), m_slider->maximum()));
    m_slider->setAccessibleName(QStringLiteral("Swimlane height"));
    m_slider->setAccessibleDescription(QStringLiteral("Adjust the height of the swimlane from 150 to 800 pixels"));
    m_heightText = EditorStyle::label({}, heightCell);
    m_heightText->setObjectName(QStringLiteral("heightText"));
    m_heightText->setFixedWidth(50);
    m_heightText->setAccessibleName(QString());
    heightBox->addWidget(m_slider, 1);
    heightBox->addWidget(m_heightText);
    QLabel* heightLabel = rowLabel(QStringLiteral("Height:"));
    heightLabel->setBuddy(m_slider);
    grid->addWidget(heightLabel, 2, 0);
    grid->addWidget(heightCell, 2, 1);

    // Row 4: colour.
    addColorRow(3, QStringLiteral("Swimlane color"), QStringLiteral("Select a color for this swimlane"), true);

    m_outer->addStretch(1);
    addButtons(false);

    applyColours();

    // Connected only after the start value is set; otherwise that rounded value would overwrite
    // the lane's real height when the form opens.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_height = double(value) * heightStep;
        updateState();
    });
    connect(m_changeIcon, &QToolButton::clicked, this, &SwimLaneEditView::toggleIconPicker);
    connect(m_cancel, &QPushButton::clicked, this, &SwimLaneEditView::cancel);
    connect(m_save, &QPushButton::clicked, this, &SwimLaneEditView::save);
}

// The icon, the style sheet and the preview have their colours fixed when they are made, so each
// is made anew here. This call also draws the first preview.
void SwimLaneEditView::applyColours() {
    EditorForm::applyColours();
    const QColor blue = EditorStyle::accentBlue(palette());
    m_changeIcon->setIcon(IconMap::shared().icon(QStringLiteral("chevron.down"), blue));
    QColor tint = blue;
    tint.setAlphaF(0.10);
    // The background is written with its alpha part, as the plain colour name would drop it and
    // give a solid blue.
    m_changeIcon->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                               " padding: 8px 12px; }")
                                    .arg(blue.name(), tint.name(QColor::HexArgb)));
    updateIcon();
}

void SwimLaneEditView::updateIcon() {
    // A blue symbol in a lightly tinted, outlined 44 x 44 tile.
    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 88 x
    // 88, while the drawing below keeps to 44 x 44.
    QPixmap tile(QSize(44, 44) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = EditorStyle::accentBlue(palette());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1, 1, 42, 42), 8, 8);
    QColor fill = blue;
    fill.setAlphaF(0.10);
    p.fillPath(shape, fill);
    p.setPen(QPen(blue, 2));
    p.drawPath(shape);
    p.drawPixmap(QRect(11, 11, 22, 22), IconMap::shared().pixmap(m_icon, QSize(22, 22), blue, dpr));
    // Painting has to be finished before the pixmap is handed to the label.
    p.end();
    m_preview->setPixmap(tile);
    m_preview->setAccessibleName(IconPickerView::accessibilityLabel(m_icon));
}

// Safe to repeat, as it only copies state to the widgets and changes no edited value.
void SwimLaneEditView::updateState() {
    m_nameMessage->setVisible(!m_isNameValid);
    m_save->setEnabled(canSave());
    const QString whole = wholeHeight(m_height);
    m_heightText->setText(whole);
    // The slider's own value is a position such as 4, so a screen reader is given the height
    // instead, as in "200 pixels".
    EditorAccessibility::setValue(m_slider, whole + QStringLiteral(" pixels"));
}

// Asks the board for its lanes on each call, so lanes added since the form opened are compared
// too.
void SwimLaneEditView::validateName() {
    m_isNameValid = isFreeName(m_board.swimLaneManager().swimLanes(), m_swimLane.id);
    updateState();
}

// A closed popup is hidden at once but deleted a little later, so the pointer alone does not tell.
bool SwimLaneEditView::isIconPickerPresented() const { return m_popup && m_popup->isVisible(); }

// A second call closes the open popup. Each opening builds a new picker, because closing deletes
// the popup and the picker inside it.
void SwimLaneEditView::toggleIconPicker() {
    if (isIconPickerPresented()) {
        m_popup->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("iconPickerPopover"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setAccessibleName(QStringLiteral("Select Icon"));
    AccessiblePopups::include(popup);
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(8, 8, 8, 8);
    // The callback runs for a tile and for "Done", and closes the popup in both cases. By then the
    // picker has already written m_icon, so the preview can be redrawn at once. The guard turns
    // null if the popup is gone.
    QPointer<QFrame> guard(popup);
    auto* picker = new IconPickerView(m_icon, [this, guard] {
        updateIcon();
        if (guard) guard->close();
    }, popup);
    box->addWidget(picker);
    // The extra 16 makes room for the box margins of 8 on either side.
    popup->resize(320 + 16, 240 + 16);
    popup->move(m_changeIcon->mapToGlobal(QPoint(0, m_changeIcon->height())));
    m_popup = popup;
    m_picker = picker;
    popup->show();
}

// Starts from the lane passed in, so its id, position and other unedited fields are kept. The lane
// comes back expanded even if it was collapsed before.
SwimLane SwimLaneEditView::createSwimLane() const {
    SwimLane lane = m_swimLane;
    lane.name = m_name;
    lane.icon = m_icon;
    lane.colorHex = m_colorHex;
    lane.isExpanded = true;
    lane.height = m_height;
    return lane;
}

// Validates again because the board's lanes may have changed since the last check; on failure the
// form stays open with the message shown. m_saved is set before the callback, so a second call,
// even from inside it, hands over nothing.
void SwimLaneEditView::save() {
    if (m_saved) return;
    validateName();
    if (!canSave()) return;
    m_saved = true;
    if (m_popup) m_popup->close();
    // The host gets the lane before the form reports that it was accepted.
    if (m_onSave) m_onSave(createSwimLane());
    accept();
}

// The popup is closed first so that it does not outlast the form on screen.
void SwimLaneEditView::cancel() {
    if (m_popup) m_popup->close();
    reject();
}
