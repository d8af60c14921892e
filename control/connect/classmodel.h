#pragma once

#include <QString>
#include <QStringList>

struct TCommonProc;

// The CAPP class model in the shared data: classes with their attributes, named filters and
// the distinct attribute names, read from the host's model component.

// Reloads the model of `proc` from the host's model file "structure.gtp". On a failure the
// tables stay empty and the host gets one diagnostic "OrvantXConfig: " + the failure; a model
// without filters keeps its classes and says "OrvantXConfig: IVFilterVector is null.".
void LoadGelvorClassesAndFilters(TCommonProc &proc);

// Clears `list`, then appends the attribute names of the first class named exactly `className`.
void GetClassAttributesForClass(const TCommonProc &proc, const QString &className,
                                QStringList &list);
