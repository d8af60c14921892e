#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Something that went wrong, in the system's own words, and of what kind. The kind says how the
// program presents it: the window as a box (its icon and caption follow the kind), the tool as
// a line on standard error.
struct Problem {
    enum class Kind {
        Error,       // the database or the server failed a request
        SaveFailed,  // a save's statement or transaction failed: nothing of it was written
        Check,       // a check kept a page from being saved
        Refused,     // the writer was refused (the lock taken away, or the settings written by
                     // somebody else since the load); whoever saves tells it, with the ways on
    };
    Kind kind = Kind::Error;
    QString text;

    friend bool operator==(const Problem &, const Problem &) = default;
};
using Problems = QList<Problem>;

// The result of something that can fail: its value, or the problems that kept it from one (at
// least one, in the order met). Outcome<> has no value: done, or the problems.
template <typename T = void>
class Outcome {
public:
    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(Problem problem) : m_problems{std::move(problem)} {}
    Outcome(Problems problems) : m_problems(std::move(problems)) {
        Q_ASSERT(!m_problems.isEmpty());
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &operator*() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T *operator->() const { return &*m_value; }
    const Problems &problems() const { return m_problems; }

private:
    std::optional<T> m_value;
    Problems m_problems;
};

template <>
class Outcome<void> {
public:
    Outcome() = default;
    Outcome(Problem problem) : m_problems{std::move(problem)} {}
    Outcome(Problems problems) : m_problems(std::move(problems)) {}

    bool ok() const { return m_problems.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const Problems &problems() const { return m_problems; }

private:
    Problems m_problems;
};
