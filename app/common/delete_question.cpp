/*
 * Joins question and name with a blank line between them; quotes inside the name stay unescaped.
 */
#include "app/common/delete_question.h"

namespace koralind::app {

std::string DeleteQuestion(const std::string& question, const std::string& name) {
    if (name.empty()) return question;
    return question + "\n\n\"" + name + "\"";
}

}  // namespace koralind::app
