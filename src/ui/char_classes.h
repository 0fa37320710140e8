#pragma once

namespace ui {

// Two properties of characters that decide how a character is drawn, from Unicode 15's data
// files (emoji-data.txt and DerivedCoreProperties.txt).

// Shown as an emoji by default (Emoji_Presentation): drawn from a colour face where one has it.
bool is_emoji_presentation(char32_t c);

// Never drawn (Default_Ignorable_Code_Point): joiners, variation selectors, tags, the soft
// hyphen. They stay in the text, take no room and show nothing, not even where no face has them.
bool is_default_ignorable(char32_t c);

}  // namespace ui
