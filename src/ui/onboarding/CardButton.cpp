/*
 * Draws a button as a rounded card and speaks for it to assistive technology. The first card built
 * registers a factory with QAccessible; after that Qt gets its interface for a card from the
 * factory, and the interface reads the card's present state and turns press and toggle requests
 * into ordinary clicks. The card's size comes from the layout its owner installs, its colours from
 * setColours.
 */
#include "ui/onboarding/CardButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// Qt's own accessible button toggles a checkable button by flipping its
// check mark without a click; a card's check mark only follows its owner's
// state, so every accessible action clicks the card as a pointer would.
class AccessibleCardButton : public QAccessibleWidget {
public:
    explicit AccessibleCardButton(CardButton* card)
        : QAccessibleWidget(card, card->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}

    CardButton* card() const { return static_cast<CardButton*>(widget()); }

    // Worked out at each call, as an owner may make the card checkable after the constructor above
    // has handed its role to the base.
    QAccessible::Role role() const override { return card()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (card()->isCheckable()) {
            state.checkable = true;
            state.checked = card()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (card()->isEnabled()) names << (card()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (card()->isEnabled() && (name == pressAction() || name == toggleAction())) {
            card()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* cardButtonAccessible(const QString& className, QObject* object) {
    // Qt offers the class names up an object's inheritance chain, so a subclass of CardButton is
    // matched as well. Null passes the object on to other factories.
    if (className == QLatin1String("CardButton") && object && object->isWidgetType())
        return new AccessibleCardButton(static_cast<CardButton*>(object));
    return nullptr;
}

}  // namespace

CardButton::CardButton(int radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius) {
    // A static initialiser runs once per process, so later cards don't register the factory again.
    // The comma expression gives the void call a value to store.
    static const bool factoryInstalled = (QAccessible::installFactory(cardButtonAccessible), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void CardButton::setColours(const QColor& fill, const QColor& outline) {
    m_fill = fill;
    m_outline = outline;
    update();
}

QSize CardButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(100, 40); }
QSize CardButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(40, 20); }

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_outline.isValid() ? QPen(m_outline, 1) : Qt::NoPen);
    painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : Qt::NoBrush);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (hasFocus()) {
        QColor focus = palette().color(QPalette::Highlight);
        painter.setPen(QPen(focus, 2));
        painter.setBrush(Qt::NoBrush);
        // The box starts at 0.5 and this inset moves it to 1.5, so the 2 px pen covers 0.5 to 2.5
        // and isn't cut off at the widget's edge.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}
