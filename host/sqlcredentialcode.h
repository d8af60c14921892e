#pragma once

#include <QString>

#include <optional>

// How the reference data keeps the SQL login and password of a user (fields LOGINSQL and
// PASSWORDSQL of the catalogue "USER.LIST"), in two layers:
//
//   coded text  = upper-case hexadecimal of the Windows-1251 bytes of the plain text, each
//                 byte XOR the key's byte at the same position modulo the key's length (the
//                 key is given in hexadecimal; the one in use is kKey);
//   stored text = every character of the coded text as its three-digit decimal code
//                 ("4F" is "052070").
//
// The control turns the stored text back into the coded text (CodeToString) and asks the
// reference system to decode that with the key.
namespace SqlCredentialCode {

inline constexpr auto kKey = "3C71E0D94B2A57F08E";

// nullopt for a key that is not an even number of hexadecimal digits.
std::optional<QString> encode(const QString &plain, const QString &key);
// nullopt for a coded text or key that is not such hexadecimal.
std::optional<QString> decode(const QString &coded, const QString &key);
// Three decimal digits per Windows-1251 byte of `text`.
QString toDigitCode(const QString &text);
// The stored text of a plain login or password under kKey.
QString storedText(const QString &plain);

}  // namespace SqlCredentialCode
