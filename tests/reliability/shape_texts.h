// The texts quadcalc and shapecalc write, as the tables expect them: each
// prompt that asks for numbers runs on into the first result's label, since
// the typed answer is not part of standard output.
#pragma once

#define PROMPT " enter geometric shape type  \n"
#define SQUARE "enter square side  square perimeter = "
#define SQUARE_AREA "\n square area      = "
#define RECTANGLE "enter recatngle side1 and side2  recatngle perimeter = "
#define RECTANGLE_AREA "\n recatngle area      = "
#define CIRCLE "enter circle radius :  circle perimeter  = "
#define CIRCLE_AREA "\n circle area           = "
#define TRIANGLE "enter triangle height and base : "
#define UNRECOGNIZED " unrecognized shape \n"
