/*
 * Gives the abstract event base its out-of-line virtual destructor, so events held through
 * StudyEvent pointers are destroyed as their concrete type.
 */
#include "model/StudyEvent.h"

StudyEvent::~StudyEvent() = default;
