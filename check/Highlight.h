#pragma once
// A control coloured while a box about it is open: the colour goes back when the guard ends, also
// when the box is left by an exception.

#include "form/Form.h"

namespace qelvane {

class Highlight {
  public:
    // Colours the control; `restore` is the colour it gets when the guard ends.
    Highlight(Form& form, int index, Colour colour, Colour restore)
        : form_(form), index_(index), restore_(restore) {
        form_.setColour(index_, colour);
    }
    // The control gets its present colour back.
    Highlight(Form& form, int index, Colour colour)
        : Highlight(form, index, colour, form.control(index).colour) {}
    ~Highlight() { form_.setColour(index_, restore_); }

    Highlight(const Highlight&) = delete;
    Highlight& operator=(const Highlight&) = delete;

  private:
    Form& form_;
    int index_;
    Colour restore_;
};

}  // namespace qelvane
