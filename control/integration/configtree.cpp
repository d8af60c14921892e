#include "configtree.h"

#include <QCollator>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<ConfigKindInfo, 9> kKinds{{
    {TechProc, "", "", "Сквозной ТП"},
    {Mar, "mar", "Маршруты", "Маршрут"},
    {ElMar, "el_mar", "Элементы маршрута", "Элемент маршрута"},
    {Zagot, "zag", "Заготовки", "Заготовка"},
    {Oper, "op", "Операции", "Техоперация"},
    {Per, "per", "Переходы/оснастка", "Техпереход"},
    {DSE, "dce", "ДСЕ", "Деталь"},
    {Mater, "", "Материалы", "Материал основной"},
    {Center, "rab_cen", "Рабочие центры", "Рабочий центр"},
}};

const QCollator &russianCollator() {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseSensitive);  // case decides only between equal letters
        return c;
    }();
    return collator;
}

bool captionLess(const std::unique_ptr<ConfigNode> &a, const std::unique_ptr<ConfigNode> &b) {
    return compareCaptions(a->caption(), b->caption()) < 0;
}

}  // namespace

int compareCaptions(const QString &a, const QString &b) {
    return russianCollator().compare(a, b);
}

const ConfigKindInfo *configKindInfo(qint32 kind) {
    const auto found = std::find_if(kKinds.begin(), kKinds.end(),
                                    [&](const ConfigKindInfo &info) { return info.kind == kind; });
    return found == kKinds.end() ? nullptr : &*found;
}

const ConfigKindInfo *configKindOfTag(const QString &tag) {
    if (tag.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const ConfigKindInfo &info) {
        return tag == QLatin1String(info.tag);
    });
    return found == kKinds.end() ? nullptr : &*found;
}

ConfigNode::ConfigNode(QString caption, std::unique_ptr<TConfigNodeData> data)
    : m_caption(std::move(caption)), m_data(std::move(data)) {}

int ConfigNode::indexInParent() const {
    if (!m_parent) {
        return -1;
    }
    const auto &siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return int(i);
        }
    }
    return -1;
}

void ConfigNode::setCaption(const QString &caption) {
    m_caption = caption;
    if (m_parent) {
        m_parent->sortChildren();
    }
}

ConfigNode *ConfigNode::addChild(std::unique_ptr<ConfigNode> child) {
    child->m_parent = this;
    // After the last equal caption, so that equal captions keep the order they came in. Saved
    // settings come back in display order: a node usually belongs at the end.
    if (m_children.empty() || !captionLess(child, m_children.back())) {
        return m_children.emplace_back(std::move(child)).get();
    }
    const auto place = std::upper_bound(m_children.begin(), m_children.end(), child, captionLess);
    return m_children.insert(place, std::move(child))->get();
}

std::unique_ptr<ConfigNode> ConfigNode::takeChild(int i) {
    std::unique_ptr<ConfigNode> taken = std::move(m_children[size_t(i)]);
    m_children.erase(m_children.begin() + i);
    taken->m_parent = nullptr;
    return taken;
}

ConfigNode *ConfigNode::ChildNodeExists(const QString &caption) const {
    for (const auto &child : m_children) {
        if (child->caption().compare(caption, Qt::CaseInsensitive) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

void ConfigNode::sortChildren() {
    std::stable_sort(m_children.begin(), m_children.end(), captionLess);
}

ConfigTree::ConfigTree() : m_root(QString()) {}

void ConfigTree::clear() {
    m_root.m_children.clear();
}
