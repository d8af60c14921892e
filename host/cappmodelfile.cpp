/*
 * Reads and writes a CAPP model file, a JSON document of classes with their attributes and of
 * named filters with text items, and serves it through COM objects. CappModel::open loads a file
 * from the data directory into m_open, build() publishes that model as m_built, and classes()
 * hands out a ClassVector over the built model. The model is held as a shared pointer to const, so
 * a vector handed out earlier keeps the model it was made from after a later open() or build().
 * Errors in this code are thrown as ComError with HR::Fail, not returned.
 */
#include "cappmodelfile.h"

#include "control/connect/cappmodel.h"
#include "host/jsonfile.h"
#include "platform/comobject.h"
#include "platform/outerror.h"

#include <QDir>
#include <QJsonDocument>

#include <memory>

namespace {

// Passed to JsonFile::parseRoot on reading and to JsonFile::newRoot on writing, so a file written
// by toJson carries the format and version that parse checks.
constexpr auto kFormat = "orvant-capp-model";
constexpr int kVersion = 1;

using Model = std::shared_ptr<const CappModelFile>;

// [[noreturn]] lets filter() end on a call to this without a return statement.
[[noreturn]] void fail(const QString &text) {
    throw ComError(HR::Fail, text);
}

// Both bounds are checked: with size 3, index 3 or -1 throws, for example "there is no class
// number 3".
void checkIndex(qint32 index, qsizetype size, const char *what) {
    if (index < 0 || index >= size) {
        fail(QStringLiteral("there is no %1 number %2").arg(QLatin1String(what)).arg(index));
    }
}

// Holds its own CappModelFile::Attribute by value, moved in from the constructor's argument.
class Attribute final : public ComObject<ICappAttribute> {
public:
    explicit Attribute(CappModelFile::Attribute attribute) : m_attribute(std::move(attribute)) {}
    QString name() override { return m_attribute.name; }
    QString secondText() override { return m_attribute.secondText; }

private:
    CappModelFile::Attribute m_attribute;
};

class Class final : public ComObject<ICappClass> {
public:
    explicit Class(CappModelFile::Class cappClass) : m_class(std::move(cappClass)) {}
    qint32 attributeCount() override { return qint32(m_class.attributes.size()); }
    ComPtr<ICappAttribute> attribute(qint32 index) override {
        checkIndex(index, m_class.attributes.size(), "attribute");
        // Each call makes a new Attribute from a copy of the stored attribute, so two calls with
        // the same index give two distinct objects.
        return makeComObject<Attribute>(m_class.attributes.at(index)).as<ICappAttribute>();
    }
    QString name() override { return m_class.name; }

private:
    CappModelFile::Class m_class;
};

// Shares the model through m_model, which keeps it alive however long the caller holds this
// vector.
class ClassVector final : public ComObject<ICappClassVector, IVFilterVector> {
public:
    explicit ClassVector(Model model) : m_model(std::move(model)) {}
    ComPtr<ICappClass> item(qint32 index) override {
        checkIndex(index, m_model->classes.size(), "class");
        return makeComObject<Class>(m_model->classes.at(index)).as<ICappClass>();
    }
    qint32 count() override { return qint32(m_model->classes.size()); }

    // Filters are reached by name: the first filter of a name answers for it.
    qint32 itemCount(const QString &filterName) override {
        return qint32(filter(filterName).items.size());
    }
    QString item(const QString &filterName, qint32 index) override {
        const CappModelFile::Filter &found = filter(filterName);
        checkIndex(index, found.items.size(), "filter item");
        return found.items.at(index);
    }
    qint32 filterCount() override { return qint32(m_model->filters.size()); }
    QString filterName(qint32 index) override {
        checkIndex(index, m_model->filters.size(), "filter");
        return m_model->filters.at(index).name;
    }

private:
    // A linear search by exact name; an unknown name throws instead of giving an empty filter, so
    // itemCount and item both fail for it.
    const CappModelFile::Filter &filter(const QString &name) const {
        for (const CappModelFile::Filter &candidate : m_model->filters) {
            if (candidate.name == name) {
                return candidate;
            }
        }
        fail(QStringLiteral("there is no filter %1").arg(name));
    }
    Model m_model;
};

class CappModel final : public ComObject<ICappModel> {
public:
    explicit CappModel(QString dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

    // A null pointer until build() has run after the latest successful open().
    ComPtr<ICappClassVector> classes() override {
        if (!m_built) {
            return {};
        }
        return makeComObject<ClassVector>(m_built).as<ICappClassVector>();
    }
    // The two qint32 arguments are not used. A failed load throws before m_open is assigned, so
    // the models open and built before stay as they were.
    void open(const QString &fileName, qint32, qint32) override {
        QString error;
        auto model = CappModelFile::load(QDir(m_dataDirectory).filePath(fileName), &error);
        if (!model) {
            fail(error);
        }
        m_open = std::make_shared<const CappModelFile>(std::move(*model));
        // After a new file is opened, classes() refuses it until build() is called again.
        m_built.reset();
    }
    void build() override {
        if (!m_open) {
            fail(QStringLiteral("no model file is open"));
        }
        // Shares the open model rather than copying it; m_open and m_built then point at the same
        // object.
        m_built = m_open;
    }

private:
    QString m_dataDirectory;
    Model m_open;
    Model m_built;
};

}  // namespace

std::optional<CappModelFile> CappModelFile::load(const QString &fileName, QString *error) {
    return JsonFile::load<CappModelFile>(fileName, "the model file", error);
}

// The walk does not stop at a problem: every class and filter is visited, and reader.problem() is
// checked once at the end, so any problem fails the whole parse.
std::optional<CappModelFile> CappModelFile::parse(const QByteArray &json, QString *error) {
    const auto root = JsonFile::parseRoot(json, kFormat, kVersion, error);
    if (!root) {
        return std::nullopt;
    }
    JsonFile::Reader reader;
    CappModelFile model;
    const QJsonArray classes = reader.array(root->value(u"classes"), QStringLiteral("\"classes\""));
    for (qsizetype i = 0; i < classes.size(); ++i) {
        // The paths built here, such as "classes[2].attributes[0].name", name the place of a
        // problem in the reader's messages.
        const QString where = QStringLiteral("classes[%1]").arg(i);
        const QJsonObject object = reader.object(classes.at(i), where);
        Class cappClass{reader.text(object.value(u"name"), where + QStringLiteral(".name"), true),
                        {}};
        const QJsonArray attributes =
            reader.array(object.value(u"attributes"), where + QStringLiteral(".attributes"));
        for (qsizetype a = 0; a < attributes.size(); ++a) {
            const QString at = where + QStringLiteral(".attributes[%1]").arg(a);
            const QJsonObject attribute = reader.object(attributes.at(a), at);
            cappClass.attributes.append(
                {reader.text(attribute.value(u"name"), at + QStringLiteral(".name"), true),
                 reader.text(attribute.value(u"secondText"), at + QStringLiteral(".secondText"))});
        }
        // Appended only after all its attributes, so the class keeps their order in the file.
        model.classes.append(cappClass);
    }
    const QJsonArray filters =
        reader.array(root->value(u"filters"), QStringLiteral("\"filters\""), false);
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString where = QStringLiteral("filters[%1]").arg(i);
        const QJsonObject object = reader.object(filters.at(i), where);
        Filter filter{reader.text(object.value(u"name"), where + QStringLiteral(".name"), true),
                      {}};
        const QJsonArray items =
            reader.array(object.value(u"items"), where + QStringLiteral(".items"));
        for (qsizetype n = 0; n < items.size(); ++n) {
            filter.items.append(
                reader.text(items.at(n), where + QStringLiteral(".items[%1]").arg(n), true));
        }
        model.filters.append(filter);
    }
    if (!reader.problem().isEmpty()) {
        setOutError(error, reader.problem());
        return std::nullopt;
    }
    return model;
}

// Writes the layout parse reads, keys "name", "attributes", "secondText" and "items", under a root
// from newRoot that names the format and version.
QByteArray CappModelFile::toJson() const {
    QJsonArray classArray;
    for (const Class &cappClass : classes) {
        QJsonArray attributes;
        for (const Attribute &attribute : cappClass.attributes) {
            attributes.append(QJsonObject{{QStringLiteral("name"), attribute.name},
                                          {QStringLiteral("secondText"), attribute.secondText}});
        }
        classArray.append(QJsonObject{{QStringLiteral("name"), cappClass.name},
                                      {QStringLiteral("attributes"), attributes}});
    }
    QJsonArray filterArray;
    for (const Filter &filter : filters) {
        filterArray.append(
            QJsonObject{{QStringLiteral("name"), filter.name},
                        {QStringLiteral("items"), QJsonArray::fromStringList(filter.items)}});
    }
    QJsonObject root = JsonFile::newRoot(kFormat, kVersion);
    root.insert(u"classes", classArray);
    root.insert(u"filters", filterArray);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Saves exactly the bytes of toJson; the result and error come from JsonFile::write.
bool CappModelFile::save(const QString &fileName, QString *error) const {
    return JsonFile::write(fileName, toJson(), error);
}

// Each call makes a new model with no file open and nothing built, reading files relative to
// dataDirectory.
ComPtr<IUnknown> createCappModel(const QString &dataDirectory) {
    return makeComObject<CappModel>(dataDirectory).as<IUnknown>();
}
