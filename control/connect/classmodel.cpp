/*
 * Reads the host's CAPP model, opened from structure.gtp through its COM component, into
 * TCommonProc's lists of classes, distinct attribute names and filters. It also answers one
 * class's attribute names from those lists. Each load clears the lists first, then fills the
 * classes and names, then the filters. Any exception clears them again and passes its text to the
 * host as a diagnostic.
 */
#include "classmodel.h"

#include "control/connect/cappmodel.h"
#include "control/connect/commonproc.h"
#include "platform/comclassregistry.h"

#include <exception>

namespace {

// attributeNames gains each attribute name once, ignoring case, in order of first appearance. If
// "Mass" comes before "MASS", only "Mass" is kept.
QList<TGelvorClassElement> readClasses(ICappClassVector &vector, QStringList &attributeNames) {
    QList<TGelvorClassElement> classes;
    const qint32 count = vector.count();
    for (qint32 index = 0; index < count; ++index) {
        const auto cappClass = comRequired(vector.item(index), "the model's class");
        TGelvorClassElement element;
        element.ClassName = cappClass->name();
        const qint32 attributeCount = cappClass->attributeCount();
        for (qint32 at = 0; at < attributeCount; ++at) {
            const auto attribute = comRequired(cappClass->attribute(at), "the model's attribute");
            const TGelvorAttributeElement read{attribute->name(), attribute->secondText()};
            element.Attributes.append(read);
            if (!attributeNames.contains(read.Name, Qt::CaseInsensitive)) {
                attributeNames.append(read.Name);
            }
        }
        classes.append(element);
    }
    return classes;
}

// Items are asked for by filter name, so the item count and each item are fetched with that name.
QList<TGelvorFilterElement> readFilters(IVFilterVector &filters) {
    QList<TGelvorFilterElement> read;
    const qint32 count = filters.filterCount();
    for (qint32 index = 0; index < count; ++index) {
        TGelvorFilterElement filter;
        filter.FilterName = filters.filterName(index);
        const qint32 items = filters.itemCount(filter.FilterName);
        for (qint32 at = 0; at < items; ++at) {
            filter.Items.append(filters.item(filter.FilterName, at));
        }
        read.append(filter);
    }
    return read;
}

// The host may fail to take a diagnostic too; the load goes on without it.
void tellHost(const TCommonProc &proc, const QString &text) {
    // Only std::exception is swallowed, so a failed diagnostic does not turn a load into a
    // failure.
    try {
        proc.hostDiagnostic(text);
    } catch (const std::exception &) {
    }
}

}  // namespace

void LoadGelvorClassesAndFilters(TCommonProc &proc) {
    // A failed reload must not leave anything of the previous model behind, the attribute
    // names included.
    const auto clear = [&proc] {
        proc.GelvorClasses.clear();
        proc.GelvorFilters.clear();
        proc.GelvorAttributeNames.clear();
    };
    clear();
    try {
        const auto model = ComClassRegistry::create<ICappModel>(CappModelIds::classId());
        // Mode 0 and flags 4 are the values the control passes.
        model->open(QStringLiteral("structure.gtp"), 0, 4);
        model->build();
        const auto vector = model->classes();
        // Without a class vector, the lists stay empty and the host is not told.
        if (!vector) {
            return;
        }
        QStringList attributeNames;
        // The classes are read into locals and assigned only once the whole vector has been read.
        const QList<TGelvorClassElement> classes = readClasses(*vector.get(), attributeNames);
        proc.GelvorClasses = classes;
        proc.GelvorAttributeNames = attributeNames;
        const auto filters = vector.as<IVFilterVector>();
        // A model without filters keeps its classes and names, leaving the filters empty.
        if (!filters) {
            tellHost(proc, QStringLiteral("IVFilterVector is null."));
            return;
        }
        proc.GelvorFilters = readFilters(*filters.get());
    } catch (const std::exception &error) {
        clear();
        tellHost(proc, QString::fromUtf8(error.what()));
    }
}

void GetClassAttributesForClass(const TCommonProc &proc, const QString &className,
                                QStringList &list) {
    // The list is cleared first, so an unknown class answers an empty list. Class names match
    // case-sensitively, and only the first matching class is used.
    list.clear();
    for (const TGelvorClassElement &element : proc.GelvorClasses) {
        if (element.ClassName == className) {
            for (const TGelvorAttributeElement &attribute : element.Attributes) {
                list.append(attribute.Name);
            }
            return;
        }
    }
}
