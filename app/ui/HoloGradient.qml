import QtQuick

// Theme.holo as a horizontal gradient with evenly spaced stops.
Gradient {
    orientation: Gradient.Horizontal
    GradientStop { position: 0.0; color: Theme.holo[0] }
    GradientStop { position: 0.25; color: Theme.holo[1] }
    GradientStop { position: 0.5; color: Theme.holo[2] }
    GradientStop { position: 0.75; color: Theme.holo[3] }
    GradientStop { position: 1.0; color: Theme.holo[4] }
}
