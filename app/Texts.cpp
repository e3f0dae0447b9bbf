/*
 * Joins the version into the titles and the About message by placing string literals side by side,
 * so QUORELL_VERSION has to expand to a string literal.
 */
#include "Texts.h"

#include "QuorellVersion.h"

const char* const WindowName = "Quorell " QUORELL_VERSION;
const char* const C2VWindowName = "Quorell " QUORELL_VERSION " - Colour-code to value";
const char* const V2CWindowName = "Quorell " QUORELL_VERSION " - Value to colour-code";
// Both modes' Convert buttons use the same text, which is also their view name. A search by name
// still finds the right one, as only one mode is attached at a time.
const char* const convertButtonName = "Convert";
const char* const clearButtonName = "Clear";
const char* const convert2ButtonName = "Convert";
const char* const clear2ButtonName = "Clear";

const char* const HELP_MSG =
    "Colour-code to value:\n"
    "You must select four valid colours from the specified list, and select one of the radio "
    "buttons.\n"
    "You may then press the Convert button, and the result will be displayed.\n"
    "\n"
    "Value to Colour-code:\n"
    "Usage by example: Suppose we want to compute the colours for 6.8 ohms. You would select "
    "the tens \n"
    "as '6', the ones as '8', and the 10^ as '-1'. \n"
    "That reads as: 68 x 10^(-1).\n";

const char* const ABOUT_MSG =
    "Quorell " QUORELL_VERSION
    ".\n"
    "A calculator for the colour code of four-band resistors, written against the Be API.\n"
    "\n"
    "Runs on the Fast Light Toolkit (FLTK).\n"
    "https://www.fltk.org\n"
    "\n"
    "Text set in the DejaVu fonts.\n"
    "https://dejavu-fonts.github.io";
