/*
 * Answers a click with the support contact's details, a text converted once on the first call and
 * reused.
 */
#include "form/Routines.h"
#include "form/SupportContact.h"

namespace qelvane {

void btnAboutClick(Form&, Ui& ui) {
    static const Text message = gbk(std::string("技术支持：") + support::organisation + " " +
                                    support::person + "\r联系电话：" + support::telephone);
    ui.message(message);
}

}  // namespace qelvane
