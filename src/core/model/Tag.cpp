/*
 * Stores a tag's id and name, signalling each write even when the value stays the same.
 */
#include "core/model/Tag.h"

#include "core/model/MainThreadAffinity.h"

Tag::Tag(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) { moveToApplicationThread(this); }

void Tag::setId(const QString& id) {
    m_id = id;
    emit idChanged();
}

void Tag::setName(const QString& name) {
    m_name = name;
    emit nameChanged();
}
