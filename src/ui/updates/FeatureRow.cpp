/*
 * Puts a fixed symbol frame beside a wrapping text. The symbol is a pixmap with its colour already
 * drawn in, so it is rendered once in the constructor and again after each palette change, while
 * the text label follows the palette by itself.
 */
#include "ui/updates/FeatureRow.h"

#include "platform/IconMap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

FeatureRow::FeatureRow(const QString& icon, const QString& text, QWidget* parent) : QWidget(parent), m_icon(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(24, 24);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_symbol);
    // The stretch factor hands the text all the width the symbol leaves over.
    row->addWidget(m_text, 1);
    applyIcon();
}

QString FeatureRow::text() const { return m_text->text(); }

void FeatureRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyIcon();
}

// Writes to m_symbol, so the constructor calls it only after creating the labels.
void FeatureRow::applyIcon() {
    // The accent colour: the palette's highlight.
    m_symbol->setPixmap(IconMap::shared().pixmap(m_icon, QSize(18, 18), palette().color(QPalette::Highlight),
                                                 devicePixelRatioF()));
}
