/*
 * Keeps a UTF-8 copy of the description, which what() returns.
 */
#include "base/error.h"

namespace ward {

Error::Error(long number, QString description)
    : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8()) {}

} // namespace ward
