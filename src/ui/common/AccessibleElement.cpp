/*
 * Presents a widget to screen readers as one element with a role and a value. The data lives in
 * dynamic properties on the widget: install() writes role and folding, setValue() the value. The
 * factory reads the first two once, when Qt builds the interface, while the value is read afresh
 * at each question, so it can change at any time.
 */
#include "ui/common/AccessibleElement.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* roleProperty = "brevantAccessibleRole";
constexpr const char* combinedProperty = "brevantAccessibleCombined";
constexpr const char* valueProperty = "brevantAccessibleValue";

class Element : public QAccessibleWidget {
public:
    Element(QWidget* widget, QAccessible::Role role, bool combined)
        : QAccessibleWidget(widget, role), m_combined(combined) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(valueProperty).toString();
        if (t == QAccessible::Description)
            return AccessibleElement::spokenDescription(widget()->property(valueProperty).toString(),
                                                        QAccessibleWidget::text(t));
        return QAccessibleWidget::text(t);
    }
    // The three child overrides have to agree: a combined element reports no children, hands none
    // out and knows no index for one.
    int childCount() const override { return m_combined ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return m_combined ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return m_combined ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool m_combined;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(roleProperty);
    // No role property means install() was not called for this widget, so Qt goes on to its other
    // factories.
    if (!role.isValid()) return nullptr;
    return new Element(widget, QAccessible::Role(role.toInt()), widget->property(combinedProperty).toBool());
}
}  // namespace

namespace AccessibleElement {

void install(QWidget* widget, QAccessible::Role role, bool combined) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(combinedProperty, combined);
}

void setValue(QWidget* widget, const QString& value) {
    // A missing property also reads as an empty string; the validity check lets a first empty
    // value be stored and announced.
    if (widget->property(valueProperty).toString() == value && widget->property(valueProperty).isValid()) return;
    widget->setProperty(valueProperty, value);
    // With accessibility inactive only the property is written, and an interface built later reads
    // it from there.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(widget, value);
        QAccessible::updateAccessibility(&change);
        // The value is heard through the description on the at-spi bus.
        QAccessibleEvent description(widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

QString spokenDescription(const QString& value, const QString& hint) {
    // This return also guards value.back() below, which needs a non-empty string. "3 of 5" with
    // "Opens the list" gives "3 of 5. Opens the list", while "Done!" gets only a space after it.
    if (value.isEmpty()) return hint;
    if (hint.isEmpty()) return value;
    static const QString stops = QStringLiteral(".!?");
    return value + (stops.contains(value.back()) ? QStringLiteral(" ") : QStringLiteral(". ")) + hint;
}

QString value(const QWidget* widget) { return widget->property(valueProperty).toString(); }

}  // namespace AccessibleElement
