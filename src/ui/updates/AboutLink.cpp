/*
 * A small text-and-arrow widget that behaves as a link. Mouse and keyboard input and the screen
 * reader's press action all end in activate(), which emits the signal that owners connect to. The
 * two labels only display; the widget itself takes the input and draws the focus frame. Colours
 * and the arrow's size are derived again whenever the palette, parent or font changes.
 */
#include "ui/updates/AboutLink.h"

#include "platform/IconMap.h"
#include "ui/updates/StyledLabel.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {
class AboutLinkAccessible : public QAccessibleWidget {
public:
    explicit AboutLinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override {
        // The name is read from the label at each query, so it is the text on screen.
        if (t == QAccessible::Name) return static_cast<AboutLink*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<AboutLink*>(widget())->activate();
    }
};

// The class name is compared as a string, so renaming AboutLink or moving it into a namespace
// means changing it here too. The casts in the accessible class rely on this check.
QAccessibleInterface* aboutLinkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("AboutLink") && object && object->isWidgetType())
        return new AboutLinkAccessible(static_cast<QWidget*>(object));
    // Null tells Qt to go on to its other factories.
    return nullptr;
}
}  // namespace

AboutLink::AboutLink(const QString& text, QWidget* parent) : QWidget(parent) {
    // The static's initialiser runs once per process, so the first link installs the factory for
    // later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(aboutLinkFactory);
        return true;
    }();
    (void)factoryInstalled;

    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_arrow = new QLabel(this);
    row->addWidget(m_text);
    row->addWidget(m_arrow);
    // Clicks land on the link itself, whichever part was hit.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyColors();
}

QString AboutLink::text() const { return m_text->text(); }

void AboutLink::applyColors() {
    // The colour comes from the parent's palette when there is one, which is why a change of
    // parent also has to recolour the link.
    const QColor secondary = StyledLabel::secondaryColor(parentWidget() ? parentWidget()->palette() : palette());
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_text->setPalette(p);
    // The arrow is as tall as a line of the text, so it follows font changes.
    const int size = QFontMetrics(m_text->font()).height();
    m_arrow->setPixmap(IconMap::shared().pixmap(QStringLiteral("arrowshape.turn.up.right"), QSize(size, size),
                                                secondary, devicePixelRatioF()));
}

void AboutLink::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::FontChange)
        applyColors();
}

void AboutLink::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the flag, so the following left
    // release does not activate the link.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AboutLink::mouseReleaseEvent(QMouseEvent* event) {
    // Press and release must both be inside the link: dragging off before letting go cancels the
    // click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Runs last, so receivers of the signal find the pressed state already reset.
    if (click) activate();
}

void AboutLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        activate();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void AboutLink::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
