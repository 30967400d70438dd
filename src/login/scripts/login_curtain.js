// The loading curtain, put over a network's page the moment the user leaves it for another
// network, so that the page being left and the next one's first paint stay out of sight.
// The page cleaner lifts it once the next site's feed is on screen. The app puts
// put_up_curtain.js before it.
putUpCurtain(true);
